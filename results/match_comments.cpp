#include "results/results.hpp"

#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

#include "plugin/console.hpp"
#include "plugin/state.hpp"

#include <cstring>
#include <initializer_list>
#include <string_view>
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
// The mark after an item's comment (the comment, then the description), and alone.
constexpr const char MARK_AFTER_COMMENT[] = "%s#YARA: \"%s\" ";
constexpr const char MARK_ALONE[] = "#YARA: \"%s\" ";

// The first "%s" in text, or null. The forms are a few bytes long: a library search, made for
// long texts, costs more in setting up than this walk.
const char *firstConversion(const char *text) {
    for (; *text; ++text)
        if (text[0] == '%' && text[1] == 's')
            return text;
    return nullptr;
}

// Appends format to out with each %s in it replaced by the next of texts: the marks' forms have
// no other conversion, and a mark for each of many thousand items is not worth a printf.
void appendFormatted(qstring &out, const char *format, std::initializer_list<std::string_view> texts) {
    const std::string_view *next = texts.begin();
    for (const char *at = format;;) {
        const char *conversion = firstConversion(at);
        out.append(at, conversion ? size_t(conversion - at) : std::strlen(at));
        if (!conversion)
            return;
        if (next != texts.end()) {
            out.append(next->data(), next->size());
            ++next;
        }
        at = conversion + 2;
    }
}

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
    qstring comment_, composed_;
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
    qstring &composed = composed_;
    composed.clear();
    std::string_view describing(description.text, description.size);
    if (comment.empty())
        appendFormatted(composed, MARK_ALONE, {describing});
    else // as printf would, up to the comment's first zero
        appendFormatted(composed, MARK_AFTER_COMMENT, {std::string_view(comment.c_str()), describing});
    size_t kept = utf8Prefix(composed.c_str(), composed.size(), COMMENT_SIZE - 1);
    composed.resize(kept < needed ? needed : kept);
    set_cmt(ea, composed.c_str(), true);
}

} // namespace

void placeMatchComments() {
    Marker marker;
    for (const MatchRecord &match : matchList)
        marker.mark(match.address, match.rule);
}
