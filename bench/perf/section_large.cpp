/*
 * Measures how first-load time grows when a database becomes four times as large, and how much
 * memory a scan of the large one takes. measureLarge writes two JSON descriptions, loads each
 * twice in child hosts and scans the large database in one more child. largeRows starts no
 * process; it turns the kept results into two rows, so measuring and reporting can lie far apart.
 * The order of the loads matters, because the second large one leaves the database that the scan
 * opens.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/child_process.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/sections.hpp"

#include <cstdio>

namespace bench {

// main merely carries this from measureLarge to largeRows through a shared_ptr and never looks
// inside.
struct LargeRuns {
    ChildRun smallLoads[2], largeLoads[2], scan;
};

namespace {

// The 64-bit type matters: 64 segments of 64 MB are 4,294,967,296 bytes, one more than 32 bits can
// hold.
constexpr uint64_t SEGMENT = uint64_t(64) << 20;
constexpr int SMALL_SEGMENTS = 16, LARGE_SEGMENTS = 64; // 1 GB and 4 GB
constexpr int SCAN_THREADS = 8;
// 0.35 of 4096 MB allows a peak of about 1434 MB. Four times the segments may take 4.5 times as
// long, so a load must stay close to linear.
constexpr double MEMORY_TARGET = 0.35, LOAD_TARGET = 4.5;

const char *const SECTION = "(7) a 4 GB database: 64 segments of 64 MB (JSON over libLLVM-15's bytes)";

std::string gigabytes(int segments) {
    return fixed(double(segments) * double(SEGMENT) / double(uint64_t(1) << 30), 0) + " GB";
}

// A failed load throws, because a time ratio made from it would mean nothing. The scan does not:
// its exit code goes into its row.
ChildRun firstLoad(const std::string &json, const std::string &db) {
    ChildRun run = runChild({hostPath(), "--batch", "--quiet", "--new-db", "--db", db, json});
    if (run.exitCode != 0)
        throw std::runtime_error("the first load of " + json + " failed");
    return run;
}

} // namespace

std::shared_ptr<LargeRuns> measureLarge(const Settings &settings) {
    auto runs = std::make_shared<LargeRuns>();
    const std::string &folder = settings.scratch;
    // Real bytes: the segments take the large file's bytes in turn, wrapping round.
    const std::string &source = settings.llvm;
    std::string small = writeEqualSegments(folder, source, SMALL_SEGMENTS, SEGMENT, "large_small.json");
    std::string large = writeEqualSegments(folder, source, LARGE_SEGMENTS, SEGMENT, "large.json");
    std::string smallDb = folder + "/large_small.qdb", largeDb = folder + "/large.qdb";
    // Small, large, large, small: a drift of the machine's speed meets both sides alike. Each
    // database goes before the next load; the last large one is scanned.
    runs->smallLoads[0] = firstLoad(small, smallDb);
    std::remove(smallDb.c_str());
    runs->largeLoads[0] = firstLoad(large, largeDb);
    std::remove(largeDb.c_str());
    runs->largeLoads[1] = firstLoad(large, largeDb);
    runs->smallLoads[1] = firstLoad(small, smallDb);
    std::remove(smallDb.c_str());
    // Runs without --new-db, so the child opens the stored database and its peak includes no first
    // load.
    runs->scan =
        runChild({hostPath(), "--batch", "--quiet", "--db", largeDb, "--run", "Quarry", large}, SCAN_THREADS);
    // smallDb is already gone here. If a load throws, the leftovers go with main's temporary
    // folder.
    for (const std::string &path : {largeDb, small, large})
        std::remove(path.c_str());
    return runs;
}

void largeRows(Table &table, const LargeRuns &runs) {
    uint64_t bytes = LARGE_SEGMENTS * SEGMENT;
    // From units of 1024 bytes to bytes: a peak of 1,048,576 kB is 1 GB, a ratio of 0.25.
    double memory = double(runs.scan.peakKilobytes) * 1024.0 / double(bytes);
    std::string detail =
        fixed(runs.scan.peakKilobytes / 1024.0, 0) + " MB peak, " + fixed(runs.scan.seconds, 1) + " s";
    if (runs.scan.exitCode != 0)
        detail += " (exit " + std::to_string(runs.scan.exitCode) + ")";
    table.add({SECTION,
               "peak resident memory of a batch run that opens it and scans with " +
                   std::to_string(SCAN_THREADS) + " threads / its segment bytes",
               fixed(memory, 2), "memory <= " + fixed(MEMORY_TARGET, 2),
               memory <= MEMORY_TARGET && runs.scan.exitCode == 0, detail});

    double small = (runs.smallLoads[0].seconds + runs.smallLoads[1].seconds) / 2;
    double large = (runs.largeLoads[0].seconds + runs.largeLoads[1].seconds) / 2;
    // With small loads of 10 s and 12 s and large ones averaging 44 s, this is 44 / 11 = 4.0,
    // within the target.
    double ratio = large / small;
    // No exit code is checked here: firstLoad has already thrown for a load that failed.
    table.add({SECTION,
               "first load (batch host, --new-db) of it / of " + gigabytes(SMALL_SEGMENTS) + " (" +
                   std::to_string(SMALL_SEGMENTS) + " such segments), wall time",
               fixed(ratio, 2), "wall <= " + fixed(LOAD_TARGET, 1), ratio <= LOAD_TARGET,
               fixed(large, 2) + " s / " + fixed(small, 2) + " s (mean of 2 each; " +
                   fixed(runs.largeLoads[0].peakKilobytes / 1024.0, 0) + " MB peak)"});
}

} // namespace bench
