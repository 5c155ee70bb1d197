#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

#include <cstring>

namespace bench {

namespace {

constexpr double CPU_TARGET = 1.03, WALL_TARGET = 1.08, COPY_TARGET = 2.0;
const char *const SECTION = "(1) P1: ScanSegments, 1 thread / sequential yr_rules_scan_mem of the same bytes";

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

std::vector<std::vector<uchar>> copySegments() {
    std::vector<std::vector<uchar>> copies;
    for (segment_t *segment : scannableSegments()) {
        copies.emplace_back(size_t(segment->end_ea - segment->start_ea));
        get_bytes(copies.back().data(), ssize_t(copies.back().size()), segment->start_ea);
    }
    return copies;
}

} // namespace

void engineOverhead(Table &table, const Settings &settings, const std::string &label) {
    std::vector<std::vector<uchar>> copies = copySegments();
    struct RuleSet {
        const char *name;
        BenchRules rules;
    };
    RuleSet sets[] = {{"default rules", BenchRules::fromFile(settings.rules)},
                      {"plain strings", BenchRules::fromFile(settings.plainRules)}};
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
        // No warm-up: every scan phase makes its copies as a run does.
        Paired paired = interleaved(settings.runs, raw, scanPhase);
        std::string detail = milliseconds(paired.second.cpu) + " vs " + milliseconds(paired.first.cpu) +
                             " CPU, " + milliseconds(paired.second.wall) + " vs " +
                             milliseconds(paired.first.wall) + " wall, " + std::to_string(matchList.size()) +
                             " matches" +
                             (rawMatches == matchList.size() ? "" : " (THE ENGINE GAVE ANOTHER COUNT)");
        bool same = rawMatches == matchList.size();
        table.add({SECTION, label + ", " + set.name + ": CPU", fixed(paired.ratio.cpu, 3),
                   ratioTarget("<=", CPU_TARGET, "CPU"), same && paired.ratio.cpu <= CPU_TARGET, detail});
        table.add({SECTION, label + ", " + set.name + ": wall", fixed(paired.ratio.wall, 3),
                   ratioTarget("<=", WALL_TARGET, "wall"), same && paired.ratio.wall <= WALL_TARGET, ""});
        matchList.clear();
    }
}

void copyCost(Table &table, const Settings &settings, const std::string &label) {
    // Both sides write into memory touched before, as a run's reused copies are.
    std::vector<std::vector<uchar>> source = copySegments(), into = copySegments();
    std::vector<segment_t *> segments = scannableSegments();
    uint64_t bytes = 0;
    for (const auto &s : source)
        bytes += s.size();
    auto copy = [&] {
        for (size_t i = 0; i < source.size(); ++i)
            std::memcpy(into[i].data(), source[i].data(), source[i].size());
    };
    auto read = [&] {
        for (size_t i = 0; i < segments.size(); ++i)
            get_bytes(into[i].data(), ssize_t(into[i].size()), segments[i]->start_ea);
    };
    Paired paired = interleaved(std::max(settings.runs, 5), copy, read);
    table.add({SECTION, label + ": get_bytes of every segment into a copy / memcpy of the same bytes",
               fixed(paired.ratio.cpu, 2), ratioTarget("<=", COPY_TARGET, "CPU"),
               paired.ratio.cpu <= COPY_TARGET,
               milliseconds(paired.second.cpu) + " vs " + milliseconds(paired.first.cpu) + " CPU (" +
                   milliseconds(paired.second.wall) + " vs " + milliseconds(paired.first.wall) +
                   " wall) for " + fixed(double(bytes) / 1048576.0, 0) + " MB"});
}

} // namespace bench
