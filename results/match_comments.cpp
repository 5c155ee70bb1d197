#include "results/results.hpp"

#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

#include "plugin/console.hpp"
#include "plugin/state.hpp"

#include <unordered_set>

namespace {

constexpr const char MARK[] = "#YARA: ";
// Comments this short are never searched for a mark.
constexpr int32 SEARCH_THRESHOLD = 8;
// From this length on the mark goes on a line of its own.
constexpr int32 NEWLINE_THRESHOLD = 54;
constexpr size_t COMMENT_SIZE = 1024;

// What the mark needs in front of the description.
constexpr const char MARK_OPENING[] = "#YARA: \"";

// The longest prefix of text, at most limit bytes, that ends on a character boundary.
size_t utf8Prefix(const char *text, size_t size, size_t limit) {
    if (size <= limit)
        return size;
    size_t end = limit;
    while (end > 0 && (uchar(text[end]) & 0xC0) == 0x80) // text[end] continues a character
        --end;
    return end;
}

// Bytes of the first character of text (a stray byte counts as one).
size_t firstCharacterBytes(const char *text) {
    size_t bytes = 1;
    while (text[0] && text[bytes] && (uchar(text[bytes]) & 0xC0) == 0x80)
        ++bytes;
    return bytes;
}

const char *commentDescription(const YR_RULE *rule) {
    const char *description = ruleDescription(rule);
    if (description && *description)
        return description;
    return rule->identifier ? rule->identifier : "????";
}

// Items already said to have no room, so each is said once.
using RefusedItems = std::unordered_set<ea_t>;

// comment is the caller's, reused from item to item: a run marks many thousand.
void markItem(ea_t ea, const YR_RULE *rule, RefusedItems &refused, qstring &comment) {
    if (is_tail(get_flags_ex(ea, 0)))
        ea = prev_not_tail(ea);

    int32 length = int32(get_cmt(&comment, ea, true));
    if (length <= 0) {
        comment.clear();
    } else {
        if (length > SEARCH_THRESHOLD && comment.find(MARK) != qstring::npos)
            return;
        comment += length < NEWLINE_THRESHOLD ? ' ' : '\n';
    }

    // The comment stays whole: the mark gets what is left, as long as that holds its opening and
    // a first character of the description, so that the next run knows it as a mark.
    const char *description = commentDescription(rule);
    size_t needed = comment.size() + sizeof MARK_OPENING - 1 + firstCharacterBytes(description);
    if (needed > COMMENT_SIZE - 1) {
        if (verboseMessages && refused.insert(ea).second)
            consoleMessage("Quarry: No room for a mark beside the comment at 0x%llX.\n",
                           static_cast<unsigned long long>(ea));
        return;
    }
    comment += MARK_OPENING;
    comment += description;
    comment += "\" ";
    size_t kept = utf8Prefix(comment.c_str(), comment.size(), COMMENT_SIZE - 1);
    comment.resize(kept < needed ? needed : kept);
    set_cmt(ea, comment.c_str(), true);
}

} // namespace

void placeMatchComments() {
    RefusedItems refused;
    qstring comment;
    for (const MatchRecord &match : matchList)
        markItem(match.address, match.rule, refused, comment);
}
