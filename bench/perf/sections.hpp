// The parts of the table, each measured side by side in one run of this process.
#pragma once

#include "bench/table/table.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct Settings {
    int runs = 5;                // repetitions of each side; medians are printed
    std::string llvm;            // the large real file
    std::string crypto;          // the smaller real file
    std::string rules;           // the default rule library
    std::string plainRules;      // plain text strings, as many rules and strings as the library
    std::string scratch;         // a folder for fixtures and databases
    uint64_t scalingSegment = 0; // bytes of each of the sixteen equal segments
};

class BenchSession;

// (1) On the open database of file (named label): the plug-in's scan phase with one thread
// against a sequential yr_rules_scan_mem of the same bytes, with the default and the plain-text
// rules; and get_bytes of every segment into a copy against a memcpy of the same bytes.
void engineOverhead(Table &table, const Settings &settings, const std::string &label);
void copyCost(Table &table, const Settings &settings, const std::string &label);
// (2) The plug-in's scan phase with every thread against the yara tool: over the file's section
// files with xargs -P, and (for information) over the whole file.
void againstCommandLine(Table &table, const Settings &settings, const std::string &label,
                        const std::string &file, bool sectionFiles);
// (3) Sixteen equal segments scanned with 1, 2, 4 and 8 threads.
void scaling(Table &table, const Settings &settings);
// (4) 100,000 matches: the comments step against the scan, and opening the list.
void manyMatches(Table &table, const Settings &settings);
// (5) Peak resident memory of batch-host runs. A child's peak counts the memory of this process
// at the time it was started, so these run first, while this process is still small.
struct MemoryRuns;
std::shared_ptr<MemoryRuns> measureMemory(const Settings &settings);
void memoryRows(Table &table, const MemoryRuns &runs, const Settings &settings, uint64_t llvmDatabaseBytes);
// (6) Where the time of one scan of the open database goes, phase by phase.
void phases(Table &table, const Settings &settings, const std::string &label);
// (7) A 4 GB database of real bytes: its first load against one of 1 GB, and the peak memory of
// a scan of it. Run first, with the other batch runs; the fixtures are removed at the end.
struct LargeRuns;
std::shared_ptr<LargeRuns> measureLarge(const Settings &settings);
void largeRows(Table &table, const LargeRuns &runs);
// (8) The first load of the large file (load and analysis) against objdump -d of it.
void firstLoad(Table &table, const Settings &settings);
// (9) An ELF of 1,000,000 one-byte functions, each a global symbol, against the same code
// without symbols.
void namesInBulk(Table &table, const Settings &settings);

} // namespace bench
