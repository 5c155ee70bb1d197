/*
 * Times the scan phase, and the reading of segments into memory, against plain engine calls and
 * memcpy on the same bytes, and adds a table row for each comparison. Both entry points work on
 * the open database and start by copying its scannable segments into vectors of their own.
 * engineOverhead takes turns between yr_rules_scan_mem on those copies and scanPhase, whose
 * results arrive in the shared matchList; a ratio passes only if both sides found equally many
 * matches. copyCost sets get_bytes against one-threaded memcpy and, where the host shares long
 * reads, also against memcpy on that many threads.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "host/analysis/parallel_tasks.hpp"
#include "host/kernel/chunk_reader.hpp"
#include "scan/scan.hpp"
#include "scan/segment_copy.hpp"
#include "sdk/bytes.hpp"

#include <algorithm>
#include <cstring>

namespace bench {

namespace {

// Upper limits for the measured side's time divided by the baseline's: 1.03 lets the scan phase
// use 3 % more CPU than the raw calls.
constexpr double CPU_TARGET = 1.03, WALL_TARGET = 1.08, COPY_TARGET = 2.0;
const char *const SECTION = "(1) P1: ScanSegments, 1 thread / sequential yr_rules_scan_mem of the same bytes";

// Adds up single string matches rather than rules, because the total is compared with
// matchList.size(). A rule whose two strings match 3 times and once adds 4. userData must point to
// a size_t that the caller has set to zero.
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
    // Any other answer would end the scan early and leave the count short.
    return CALLBACK_CONTINUE;
}

// Keeps the order of scannableSegments(), so index i names the same segment in every result of
// this function and in a segment list taken beside it; copyCost depends on that. The vectors are
// zero-filled before the read, so their memory has been touched by the time they are returned.
std::vector<std::vector<uchar>> copySegments() {
    std::vector<std::vector<uchar>> copies;
    for (segment_t *segment : scannableSegments()) {
        copies.emplace_back(size_t(segment->end_ea - segment->start_ea));
        get_bytes(copies.back().data(), ssize_t(copies.back().size()), segment->start_ea);
    }
    return copies;
}

// What any run's copies cost at the least: one copy as large as the largest segment, fresh as
// at a run's start, through which every segment is copied in turn with memcpy.
double leastCopyCpu(const std::vector<std::vector<uchar>> &copies) {
    // The single buffer must hold whichever segment is copied into it, so it takes the size of the
    // largest.
    size_t largest = 0;
    for (const auto &bytes : copies)
        largest = std::max(largest, bytes.size());
    // The buffer is made inside the timed function, so that the cost of touching its pages for the
    // first time is counted with the copying.
    return timed([&] {
               SegmentCopy fresh(largest);
               for (const auto &bytes : copies)
                   std::memcpy(fresh.data(), bytes.data(), bytes.size());
           })
        .cpu;
}

// memcpy of each segment shared among threads as the host shares a long read: thread n copies the
// n-th run of whole chunks.
void sharedMemcpy(const std::vector<std::vector<uchar>> &from, std::vector<std::vector<uchar>> &into,
                  unsigned threads) {
    for (size_t i = 0; i < from.size(); ++i) {
        // Rounds up, so a partly filled last chunk counts as one; an empty segment has none.
        size_t chunks = (from[i].size() + host::kChunkSize - 1) / host::kChunkSize;
        // No more tasks than chunks, and at least one, which for an empty segment copies zero
        // bytes.
        size_t used = std::max<size_t>(1, std::min<size_t>(threads, chunks));
        auto work = [&, i](size_t n) {
            // Multiplying before dividing spreads the remainder and makes each run begin where the
            // one before ended. With 10 chunks and 4 tasks the borders are chunks 0, 2, 5, 7 and
            // 10. The min cuts the last border back to the segment's true size when its last chunk
            // is not full.
            size_t begin = std::min(from[i].size(), chunks * n / used * host::kChunkSize),
                   end = std::min(from[i].size(), chunks * (n + 1) / used * host::kChunkSize);
            std::memcpy(into[i].data() + begin, from[i].data() + begin, end - begin);
        };
        host::eachTask(used, unsigned(used), work);
    }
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
        // scanPhase takes no rules as an argument, so the set has to be installed first; the raw
        // side gets the same rules directly.
        set.rules.install();
        // True limits the scan phase to one thread, to match the sequential raw calls.
        scanOptions(true);
        size_t rawMatches = 0;
        auto raw = [&] {
            // Starts again at zero each time, so that the count is that of one pass: 5 runs of 100
            // matches must leave 100, not 500.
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
        // A differing count means the two sides did not do the same work, so it fails both ratio
        // rows however good the times are.
        bool same = rawMatches == matchList.size();
        table.add({SECTION, label + ", " + set.name + ": CPU", fixed(paired.ratio.cpu, 3),
                   ratioTarget("<=", CPU_TARGET, "CPU"), same && paired.ratio.cpu <= CPU_TARGET, detail});
        table.add({SECTION, label + ", " + set.name + ": wall", fixed(paired.ratio.wall, 3),
                   ratioTarget("<=", WALL_TARGET, "wall"), same && paired.ratio.wall <= WALL_TARGET, ""});
        std::vector<double> least;
        for (int run = 0; run < settings.runs; ++run)
            least.push_back(leastCopyCpu(copies));
        // Puts the copying floor on the same scale as the CPU ratio above: with 1000 ms of raw
        // scanning and 20 ms of copying it shows 1.020. The row has no target and is marked as
        // passed.
        table.add({SECTION, label + ", " + set.name + ": the least any copies add, CPU",
                   fixed(1.0 + median(least) / paired.first.cpu, 3), "", true,
                   milliseconds(median(least)) +
                       " CPU: the largest segment's first touch and a memcpy of every segment"});
        // Has to wait until the count and the detail text have been taken from the list.
        matchList.clear();
    }
}

void copyCost(Table &table, const Settings &settings, const std::string &label) {
    // Both sides write into memory touched before, as a run's reused copies are.
    std::vector<std::vector<uchar>> source = copySegments(), into = copySegments();
    // Gives read the start addresses; entry i must belong to into[i], whose size sets how much is
    // read.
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
    auto detail = [&](const Paired &paired) {
        return milliseconds(paired.second.cpu) + " vs " + milliseconds(paired.first.cpu) + " CPU (" +
               milliseconds(paired.second.wall) + " vs " + milliseconds(paired.first.wall) + " wall) for " +
               fixed(double(bytes) / 1048576.0, 0) + " MB";
    };
    // Takes at least 5 runs even when the settings ask for fewer.
    int runs = std::max(settings.runs, 5);
    Paired paired = interleaved(runs, copy, read);
    table.add({SECTION, label + ": get_bytes of every segment into a copy / memcpy of the same bytes",
               fixed(paired.ratio.cpu, 2), ratioTarget("<=", COPY_TARGET, "CPU"),
               paired.ratio.cpu <= COPY_TARGET, detail(paired)});
    // The host shares each long read among threads: memory shared that way costs more processor
    // time per byte whoever copies it.
    unsigned threads = host::ChunkReader::sharedReadThreads();
    // With one thread this would only repeat the comparison above.
    if (threads > 1) {
        Paired shared = interleaved(
            runs, [&] { sharedMemcpy(source, into, threads); }, read);
        table.add({SECTION,
                   label + ": same / memcpy shared among as many threads (" + std::to_string(threads) + ")",
                   fixed(shared.ratio.cpu, 2), "", true, detail(shared)});
    }
}

} // namespace bench
