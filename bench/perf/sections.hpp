// The parts of the table, each measured side by side in one run of this process.
#pragma once

#include "bench/perf/table.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct Settings {
    int runs = 5;                // repetitions of each side; medians are printed
    std::string llvm;            // the large real file
    std::string crypto;          // the smaller real file
    std::string rules;           // the default rule library
    std::string scratch;         // a folder for fixtures and databases
    uint64_t scalingSegment = 0; // bytes of each of the eight equal segments
};

class BenchSession;

// On the open database of file (named label): the plug-in's scan phase with one thread against
// a sequential yr_rules_scan_mem of the same bytes, with the default and the plain-text rules.
void engineOverhead(Table &table, const Settings &settings, const std::string &label);
// The plug-in's scan phase with every thread against the yara tool's wall time on file.
void againstCommandLine(Table &table, const Settings &settings, const std::string &label,
                        const std::string &file);
// Where the time of one scan of the open database goes, phase by phase.
void phases(Table &table, const Settings &settings, const std::string &label);
// Eight equal segments scanned with 1, 2, 4 and 8 threads.
void scaling(Table &table, const Settings &settings);
// 100,000 matches: the comments step, and opening the list with its first rows.
void manyMatches(Table &table, const Settings &settings);
// Peak resident memory of batch-host runs. A child's peak counts the memory of this process at
// the time it was started, so these run first, while this process is still small.
struct MemoryRuns;
std::shared_ptr<MemoryRuns> measureMemory(const Settings &settings);
// Their rows: each peak against the bytes of its database.
void memoryRows(Table &table, const MemoryRuns &runs, const Settings &settings, uint64_t llvmDatabaseBytes);
// A 4 GB database made for the purpose: its first load against one of 1 GB, and the peak memory
// of a scan of it. Run first, with the other batch runs; the fixtures are removed at the end.
struct LargeRuns;
std::shared_ptr<LargeRuns> measureLarge(const Settings &settings);
void largeRows(Table &table, const LargeRuns &runs);

} // namespace bench
