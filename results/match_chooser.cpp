#include "results/results.hpp"

#include "platform/fault_injection.h"
#include "plugin/console.hpp"
#include "plugin/guard.hpp"
#include "plugin/run_end.hpp"
#include "plugin/state.hpp"
#include "scan/scan.hpp"

#include <cstdio>

std::unique_ptr<SegmentNameCache> segmentNameCache;

namespace {

const char UNKNOWN[] = "?????";
const char *const HEADERS[] = {"Address", "Description", "Tags", "File"};
const int WIDTHS[] = {12, 40, 8, 20};
constexpr int COLUMNS = 4;
// Addresses never get more digits than a 64-bit value has.
constexpr unsigned MAX_ADDRESS_DIGITS = 16;

unsigned hexDigits(uint64_t value) {
    unsigned digits = 1;
    while (value >>= 4)
        ++digits;
    return digits;
}

const char *segmentText(ea_t ea) {
    const segment_t *segment = getseg(ea);
    if (!segment)
        return UNKNOWN;
    auto found = segmentNameCache->find(segment->start_ea);
    return found != segmentNameCache->end() ? found->second.c_str() : UNKNOWN;
}

void tagsText(const YR_RULE *rule, qstring *out) {
    const char *tag;
    yr_rule_tags_foreach(rule, tag) {
        out->append(tag);
        out->append(' ');
    }
}

// The release that closing the window starts. Closed during a run, it waits for the run's end, and
// when that run has opened a list window of its own, the rules are that window's to release.
void releaseUnlessAListHoldsTheRules() {
    if (!matchListOpen)
        requestRelease();
}

} // namespace

MatchChooser::MatchChooser() : chooser_multi_t(CH_MULTI, COLUMNS, WIDTHS, HEADERS, MATCH_LIST_TITLE) {
    segmentNameCache->clear();
    ea_t largest = 0;
    qstring name;
    for (const MatchRecord &match : matchList) {
        if (match.address > largest)
            largest = match.address;
        const segment_t *segment = getseg(match.address);
        if (!segment)
            continue;
        get_segm_name(&name, segment, 0);
        segmentNameCache->try_emplace(segment->start_ea, name); // copies the name only when it is new
    }

    unsigned width = hexDigits(uint64_t(largest)) + 1;
    if (width > MAX_ADDRESS_DIGITS)
        width = MAX_ADDRESS_DIGITS;
    std::snprintf(rowFormat, sizeof rowFormat, "%%s:%%0%ullX", width);
    icon = listIcon;
}

MatchChooser::~MatchChooser() = default;

const void *MatchChooser::get_obj_id(size_t *len) const {
    *len = sizeof MATCH_LIST_TITLE - 1;
    return MATCH_LIST_TITLE;
}

size_t MatchChooser::get_count() const {
    return matchList.size();
}

void MatchChooser::get_row(qstrvec_t *cols, int *icon_, chooser_item_attrs_t * /*attrs*/, size_t n) const {
    auto body = [&] {
        *icon_ = -1;
        if (n >= matchList.size()) {
            // A row the host still counts after matchList shrank: empty cells.
            for (qstring &text : *cols)
                text.clear();
            return;
        }
        const MatchRecord &match = matchList[n];
        const YR_RULE *rule = match.rule;
        qstrvec_t &texts = *cols;
        texts[0].sprnt(rowFormat, segmentText(match.address), (unsigned long long)uint64_t(match.address));
        QUARRY_FAULT_POINT("row-builder");

        const char *description = ruleDescription(rule);
        if (!description)
            description = rule->identifier ? rule->identifier : UNKNOWN;
        texts[1] = description;

        tagsText(rule, &texts[2]);
        texts[3] = rule->ns && rule->ns->name ? rule->ns->name : UNKNOWN;
    };
    guardedCall(body, "MatchChooser:get_row(): ** C++ exception: \"%s\" **\n",
                "MatchChooser:get_row(): ** General C exception **\n", ConsoleReport());
}

void MatchChooser::closed() {
    matchListOpen = false; // the window is going: no refresh for it
    whenRunEnds(releaseUnlessAListHoldsTheRules);
}

chooser_base_t::cbres_t MatchChooser::enter(sizevec_t *sel) {
    if (sel && !sel->empty() && (*sel)[0] < get_count())
        jumpto(matchList[(*sel)[0]].address, -1, UIJMP_ACTIVATE);
    return NOTHING_CHANGED;
}
