#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

namespace bench {

namespace {

int countMatches(YR_SCAN_CONTEXT *context, int message, void *data, void *userData) {
    if (message == CALLBACK_MSG_RULE_MATCHING) {
        YR_STRING *string;
        YR_MATCH *match;
        yr_rule_strings_foreach(static_cast<YR_RULE *>(data), string) {
            yr_string_matches_foreach(context, string, match) {
                ++*static_cast<size_t *>(userData);
            }
        }
    }
    return CALLBACK_CONTINUE;
}

} // namespace

void engineOverhead(Table &table, const Settings &settings, const std::string &label) {
    std::vector<std::vector<uchar>> copies;
    for (segment_t *segment : scannableSegments()) {
        copies.emplace_back(size_t(segment->end_ea - segment->start_ea));
        get_bytes(copies.back().data(), ssize_t(copies.back().size()), segment->start_ea);
    }
    struct RuleSet {
        const char *name;
        BenchRules rules;
    };
    RuleSet sets[] = {{"default rules", BenchRules::fromFile(settings.rules)},
                      {"plain strings", BenchRules::fromText(PLAIN_STRING_RULES)}};
    for (RuleSet &set : sets) {
        set.rules.install();
        scanOptions(true);
        size_t rawMatches = 0;
        auto raw = [&] {
            rawMatches = 0;
            for (auto &bytes : copies)
                yr_rules_scan_mem(set.rules.rules(), bytes.data(), bytes.size(),
                                  SCAN_FLAGS_REPORT_RULES_MATCHING | SCAN_FLAGS_NO_TRYCATCH, countMatches,
                                  &rawMatches, 0);
        };
        Paired paired = interleaved(settings.runs, raw, scanPhase, warmCopyMemory);
        bool same = rawMatches == matchList.size();
        table.add({"(1) engine overhead: ScanSegments, 1 thread / sequential yr_rules_scan_mem",
                   label + ", " + set.name, fixed(paired.ratio, 2), "<= 1.10", paired.ratio <= 1.10,
                   milliseconds(paired.second) + " vs " + milliseconds(paired.first) + ", " +
                       std::to_string(matchList.size()) + " matches" +
                       (same ? "" : " (ENGINE GAVE OTHER COUNT)")});
        matchList.clear();
    }
}

} // namespace bench
