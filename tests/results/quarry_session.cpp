#include "tests/results/quarry_session.hpp"

#include "tests/support/paths.hpp"

#include <cstdio>

using namespace testing_support;

namespace results_test {

namespace {

const char LIST_TITLE[] = "== list: { YARA Matches }";

std::vector<std::string> splitTabs(const std::string &line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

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

bool isCommentLine(const std::string &line) {
    size_t tab = line.find('\t');
    if (line.compare(0, 2, "0x") != 0 || tab == std::string::npos || tab < 3)
        return false;
    return line.find_first_not_of("0123456789ABCDEF", 2) == tab;
}

} // namespace

Session Session::fromJson(int bits, const std::string &json, const std::string &rules) {
    Session s;
    s.bits = bits;
    s.dir = makeTempDir();
    s.input = writeFile(s.dir + "/db.json", json);
    s.rulesPath = writeFile(s.dir + "/rules.yar", rules);
    return s;
}

ProcessResult Session::run() const {
    std::vector<std::string> args = {hostPath(bits),   "--batch",    "--quiet", "--db",
                                     dbPath(),         "--run",      "Quarry",  "--press",
                                     "LOAD ALT RULES", "--ask-file", rulesPath, "--dump-comments"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back(input);
    return runProcess(args, {}, 120);
}

std::vector<Row> matchRows(const std::string &out) {
    std::vector<Row> rows;
    std::vector<std::string> lines = splitLines(out);
    size_t i = 0;
    while (i < lines.size() && lines[i] != LIST_TITLE)
        ++i;
    // The title, then the headers, then one line per row up to the comment dump or the next list.
    for (i += 2; i < lines.size(); ++i) {
        if (isCommentLine(lines[i]) || lines[i].compare(0, 9, "== list: ") == 0)
            break;
        rows.push_back(splitTabs(lines[i]));
    }
    return rows;
}

std::map<std::string, std::string> dumpedComments(const std::string &out) {
    std::map<std::string, std::string> comments;
    for (const std::string &line : splitLines(out)) {
        if (!isCommentLine(line))
            continue;
        size_t tab = line.find('\t');
        comments[line.substr(0, tab)] = unescape(line.substr(tab + 1));
    }
    return comments;
}

std::string hexBytes(const std::vector<unsigned> &bytes) {
    std::string text;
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
