#include "results/results.hpp"

#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

#include "plugin/console.hpp"
#include "plugin/state.hpp"

#include <cstring>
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

// What marking the items of a run keeps from one item to the next: a run marks many thousand.
class Marker {
public:
    void mark(ea_t ea, const YR_RULE *rule);

private:
    struct Description {
        const YR_RULE *rule = nullptr;
        const char *text = "";
        size_t size = 0;
        size_t firstCharacter = 0; // bytes
    };
    // Matches come rule by rule more often than not: the last rule's description is at hand.
    const Description &describe(const YR_RULE *rule);

    std::unordered_set<ea_t> refused_; // items said to have no room, so each is said once
    qstring comment_;
    Description last_;
};

const Marker::Description &Marker::describe(const YR_RULE *rule) {
    if (last_.rule != rule) {
        const char *text = commentDescription(rule);
        last_ = {rule, text, std::strlen(text), firstCharacterBytes(text)};
    }
    return last_;
}

void Marker::mark(ea_t ea, const YR_RULE *rule) {
    if (is_tail(get_flags_ex(ea, 0)))
        ea = prev_not_tail(ea);

    qstring &comment = comment_;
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
    const Description &description = describe(rule);
    size_t needed = comment.size() + sizeof MARK_OPENING - 1 + description.firstCharacter;
    if (needed > COMMENT_SIZE - 1) {
        if (verboseMessages && refused_.insert(ea).second)
            consoleMessage("Quarry: No room for a mark beside the comment at 0x%llX.\n",
                           static_cast<unsigned long long>(ea));
        return;
    }
    comment.append(MARK_OPENING, sizeof MARK_OPENING - 1);
    comment.append(description.text, description.size);
    comment.append("\" ", 2);
    size_t kept = utf8Prefix(comment.c_str(), comment.size(), COMMENT_SIZE - 1);
    comment.resize(kept < needed ? needed : kept);
    set_cmt(ea, comment.c_str(), true);
}

} // namespace

void placeMatchComments() {
    Marker marker;
    for (const MatchRecord &match : matchList)
        marker.mark(match.address, match.rule);
}
