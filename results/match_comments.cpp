#include "results/match_comments.hpp"

#include "results/rule_description.hpp"
#include "scan/match_record.hpp"
#include "sdk/bytes.hpp"

#include <cstdio>

namespace {

constexpr const char MARK[] = "#YARA: ";
// Comments this short are never searched for a mark.
constexpr int32 SEARCH_THRESHOLD = 8;
// From this length on the mark goes on a line of its own.
constexpr int32 NEWLINE_THRESHOLD = 54;
constexpr size_t COMMENT_SIZE = 1024;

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

    // snprintf cuts the composition at COMMENT_SIZE - 1 characters.
    char composed[COMMENT_SIZE];
    const char *description = commentDescription(rule);
    if (!comment.empty())
        std::snprintf(composed, sizeof composed, "%s#YARA: \"%s\" ", comment.c_str(), description);
    else
        std::snprintf(composed, sizeof composed, "#YARA: \"%s\" ", description);
    set_cmt(ea, composed, true);
}

} // namespace

void placeMatchComments() {
    for (const MatchRecord &match : matchList)
        markItem(match.address, match.rule);
}
