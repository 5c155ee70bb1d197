/*
 * Builds a batch-host session from JSON input and rules text, and reads the comments it dumps back
 * out of the console text into a map from address to comment.
 */
#include "tests/results/quarry_session.hpp"

#include "tests/support/paths.hpp"

#include <cstdio>

using namespace testing_support;

namespace results_test {

namespace {

// A backslash and n become a line break, and a backslash before another character yields that
// character. A lone backslash at the end is kept.
std::string unescape(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// At least one upper-case hex digit must stand between 0x and the first tab: in "0x401000", a tab
// and text, both searches give 8.
bool isCommentLine(const std::string &line) {
    size_t tab = line.find('\t');
    if (line.compare(0, 2, "0x") != 0 || tab == std::string::npos || tab < 3)
        return false;
    return line.find_first_not_of("0123456789ABCDEF", 2) == tab;
}

} // namespace

BatchHost matchSession(int bits, const std::string &json, const std::string &rules) {
    return BatchHost::overJson(json, bits).withRulesText(rules).runQuarry().with({"--dump-comments"});
}

std::map<std::string, std::string> dumpedComments(const std::string &out) {
    std::map<std::string, std::string> comments;
    for (const std::string &line : splitLines(out)) {
        if (!isCommentLine(line))
            continue;
        size_t tab = line.find('\t');
        // Cuts at the first tab, so later tabs stay in the comment; a repeated address keeps its
        // last comment.
        comments[line.substr(0, tab)] = unescape(line.substr(tab + 1));
    }
    return comments;
}

std::string hexBytes(const std::vector<unsigned> &bytes) {
    std::string text;
    // Two digits, a space and the terminator fill the four bytes; the mask keeps larger values to
    // two digits.
    char byte[4];
    for (unsigned b : bytes) {
        std::snprintf(byte, sizeof byte, "%02X ", b & 0xFF);
        text += byte;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

} // namespace results_test
