#include "results/results.hpp"

#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

#include "plugin/console.hpp"
#include "plugin/state.hpp"

namespace {

constexpr const char MARK[] = "#YARA: ";
// Comments this short are never searched for a mark.
constexpr int32 SEARCH_THRESHOLD = 8;
// From this length on the mark goes on a line of its own.
constexpr int32 NEWLINE_THRESHOLD = 54;
constexpr size_t COMMENT_SIZE = 1024;

// The longest prefix of text, at most limit bytes, that ends on a character boundary.
size_t utf8Prefix(const char *text, size_t size, size_t limit) {
    if (size <= limit)
        return size;
    size_t end = limit;
    while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80) // text[end] continues a character
        --end;
    return end;
}

const char *commentDescription(const YR_RULE *rule) {
    const char *description = ruleDescription(rule);
    if (description && *description)
        return description;
    return rule->identifier ? rule->identifier : "????";
}

void markItem(ea_t ea, const YR_RULE *rule) {
    if (is_tail(get_flags_ex(ea, 0)))
        ea = prev_not_tail(ea);

    qstring comment;
    int32 length = int32(get_cmt(&comment, ea, true));
    if (length <= 0) {
        comment.clear();
    } else {
        if (length > SEARCH_THRESHOLD && comment.find(MARK) != qstring::npos)
            return;
        comment += length < NEWLINE_THRESHOLD ? ' ' : '\n';
    }

    qstring composed;
    const char *description = commentDescription(rule);
    if (comment.empty()) {
        composed.sprnt("#YARA: \"%s\" ", description);
        // Only the mark itself may be shortened, and never inside a character.
        composed.resize(utf8Prefix(composed.c_str(), composed.size(), COMMENT_SIZE - 1));
    } else {
        composed.sprnt("%s#YARA: \"%s\" ", comment.c_str(), description);
        // The user's own text is never cut: without room for the mark beside it, it stays as it was.
        if (composed.size() > COMMENT_SIZE - 1) {
            if (verboseMessages)
                consoleMessage("No room for a mark beside the comment at 0x%llX.\n",
                               static_cast<unsigned long long>(ea));
            return;
        }
    }
    set_cmt(ea, composed.c_str(), true);
}

} // namespace

void placeMatchComments() {
    for (const MatchRecord &match : matchList)
        markItem(match.address, match.rule);
}
