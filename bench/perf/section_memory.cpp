/*
 * Measures the peak memory of whole batch runs as a multiple of the segment bytes in their
 * databases. measureMemory runs three child hosts in turn, and memoryRows later does the division.
 * The libLLVM size comes in from the caller, which gets it by opening the file in a session of its
 * own. The first two children must keep their order, as the second opens the database that the
 * first one made.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/child_process.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/sections.hpp"

namespace bench {

struct MemoryRuns {
    ChildRun llvmFirst, llvmAgain, equalSegments;
};

namespace {

constexpr double TARGET = 2.2;
// 8 segments of 48 MB are 384 MB, so a target of 2.2 allows a peak of about 845 MB.
constexpr int EQUAL_SEGMENTS = 8;
constexpr uint64_t EQUAL_SEGMENT_BYTES = uint64_t(48) << 20;

void addRow(Table &table, const std::string &measure, const ChildRun &run, uint64_t bytes) {
    // The peak is in units of 1024 bytes: 786,432 of them over 384 MB give 2.0.
    double ratio = double(run.peakKilobytes) * 1024.0 / double(bytes);
    std::string detail = fixed(run.peakKilobytes / 1024.0, 0) + " MB peak / " + fixed(bytes / 1048576.0, 0) +
                         " MB of segments, " + fixed(run.seconds, 1) + " s";
    if (run.exitCode != 0)
        detail += " (exit " + std::to_string(run.exitCode) + ")";
    table.add({"(5) memory: peak resident memory of a batch run / the database's segment bytes", measure,
               fixed(ratio, 2), "memory <= " + fixed(TARGET, 1), ratio <= TARGET && run.exitCode == 0,
               detail});
}

} // namespace

std::shared_ptr<MemoryRuns> measureMemory(const Settings &settings) {
    auto runs = std::make_shared<MemoryRuns>();
    std::vector<std::string> llvm = {
        hostPath(), "--batch", "--quiet", "--db", settings.scratch + "/memory_llvm.qdb", "--run", "Quarry"};
    // Copied before the input path is added, so that --new-db reaches the first run and not the
    // second, which uses the same database file.
    std::vector<std::string> first = llvm;
    first.push_back("--new-db");
    first.push_back(settings.llvm);
    runs->llvmFirst = runChild(first);
    llvm.push_back(settings.llvm);
    runs->llvmAgain = runChild(llvm);
    std::string json = writeEqualSegments(settings.scratch, settings.llvm, EQUAL_SEGMENTS,
                                          EQUAL_SEGMENT_BYTES, "memory_segments.json");
    runs->equalSegments =
        runChild({hostPath(), "--batch", "--quiet", "--db", settings.scratch + "/memory_equal.qdb",
                  "--new-db", "--run", "Quarry", json});
    return runs;
}

void memoryRows(Table &table, const MemoryRuns &runs, const Settings &settings, uint64_t llvmDatabaseBytes) {
    addRow(table, "libLLVM: load the ELF file, analyse, scan, comments, list", runs.llvmFirst,
           llvmDatabaseBytes);
    addRow(table, "libLLVM: open its database, scan, comments, list", runs.llvmAgain, llvmDatabaseBytes);
    (void)settings;
    // The 8 and the 48 in this label repeat the constants above and must change with them.
    addRow(table, "8 equal segments of 48 MB (JSON): load, scan, comments, list", runs.equalSegments,
           EQUAL_SEGMENTS * EQUAL_SEGMENT_BYTES);
}

} // namespace bench
