// bench-perf [--runs N] [--llvm FILE] [--crypto FILE] [--segment MB] [--only DIGITS]: one table of ratios,
// each measured side by side in this run, with the rows the other benchmarks saved in BENCH_ROWS. The
// plug-in's scan phase runs in this process on a kernel session (as bench targets link the plug-in's objects
// and the host kernel); memory and first loads are measured on child batch hosts. No scan is preceded by a
// warm-up: each makes its copies as a run does.
#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/sections.hpp"

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <unistd.h>

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: bench-perf [--runs N] [--llvm FILE] [--crypto FILE] [--segment MB] [--only DIGITS]\n");
}

// The machine is shared: its load says how far the figures can be trusted.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0;
    return in >> one ? bench::fixed(one, 1) : std::string("?");
}

bool readable(const std::string &path) {
    return access(path.c_str(), R_OK) == 0;
}

} // namespace

int main(int argc, char **argv) {
    bench::Settings settings;
    std::string only; // digits of the sections to measure; empty: all
    settings.llvm = "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
    settings.crypto = "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
    settings.rules = bench::defaultRulesPath();
    settings.scalingSegment = 6u << 20;
    for (int i = 1; i < argc; ++i) {
        bool more = i + 1 < argc;
        if (more && std::strcmp(argv[i], "--runs") == 0)
            settings.runs = std::max(1, std::atoi(argv[++i]));
        else if (more && std::strcmp(argv[i], "--llvm") == 0)
            settings.llvm = argv[++i];
        else if (more && std::strcmp(argv[i], "--crypto") == 0)
            settings.crypto = argv[++i];
        else if (more && std::strcmp(argv[i], "--only") == 0)
            only = argv[++i];
        else if (more && std::strcmp(argv[i], "--segment") == 0)
            settings.scalingSegment = uint64_t(std::max(1, std::atoi(argv[++i]))) << 20;
        else {
            usage();
            return 2;
        }
    }
    for (const std::string &path : {settings.llvm, settings.crypto, settings.rules, bench::hostPath()}) {
        if (!readable(path)) {
            std::fprintf(stderr, "bench-perf: cannot read %s (scripts/deps.sh installs the inputs)\n",
                         path.c_str());
            return 1;
        }
    }
    // In the build folder: the largest fixtures take gigabytes for a while.
    QTemporaryDir scratch(QString(QUARRY_BIN_DIR) + "/../bench/scratch-XXXXXX");
    if (!scratch.isValid()) {
        std::fprintf(stderr, "bench-perf: cannot make a scratch folder\n");
        return 1;
    }
    settings.scratch = scratch.path().toStdString();

    std::string loadBefore = loadAverage();
    int plainRules = 0, plainStrings = 0;
    try {
        bench::BenchRules library = bench::BenchRules::fromFile(settings.rules);
        settings.plainRules = bench::writePlainStringRules(settings.scratch, library.rules(), settings.crypto,
                                                           plainRules, plainStrings);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench-perf: %s\n", e.what());
        return 1;
    }
    auto wanted = [&](char section) { return only.empty() || only.find(section) != std::string::npos; };
    bench::Table table;
    table.load(); // the other benchmarks' rows
    try {
        std::fprintf(stderr, "bench-perf: memory of batch runs\n");
        std::shared_ptr<bench::MemoryRuns> memory = wanted('5') ? bench::measureMemory(settings) : nullptr;
        if (wanted('7'))
            std::fprintf(stderr, "bench-perf: a 4 GB database\n");
        std::shared_ptr<bench::LargeRuns> large = wanted('7') ? bench::measureLarge(settings) : nullptr;
        if (wanted('8')) {
            std::fprintf(stderr, "bench-perf: first load against objdump -d\n");
            bench::firstLoad(table, settings);
        }
        if (wanted('9')) {
            std::fprintf(stderr, "bench-perf: names in bulk\n");
            bench::namesInBulk(table, settings);
        }
        uint64_t llvmBytes = 0;
        if (wanted('1') || wanted('2') || wanted('5') || wanted('6')) {
            std::fprintf(stderr, "bench-perf: loading %s\n", settings.llvm.c_str());
            bench::BenchSession llvm(settings.llvm);
            llvmBytes = llvm.databaseBytes();
            if (wanted('1')) {
                bench::engineOverhead(table, settings, "libLLVM-15");
                bench::copyCost(table, settings, "libLLVM-15");
            }
            if (wanted('2')) {
                bench::againstCommandLine(table, settings, "libLLVM-15", settings.llvm, true);
                bench::againstCommandLine(table, settings, "libLLVM-15", settings.llvm, false);
            }
            if (wanted('6'))
                bench::phases(table, settings, "libLLVM-15");
        }
        if (wanted('2')) {
            bench::BenchSession crypto(settings.crypto);
            bench::againstCommandLine(table, settings, "libcrypto.so.3", settings.crypto, false);
        }
        if (wanted('3')) {
            std::fprintf(stderr, "bench-perf: scaling\n");
            bench::scaling(table, settings);
        }
        if (wanted('4')) {
            std::fprintf(stderr, "bench-perf: many matches\n");
            bench::manyMatches(table, settings);
        }
        if (memory)
            bench::memoryRows(table, *memory, settings, llvmBytes);
        if (large)
            bench::largeRows(table, *large);
    } catch (const std::exception &e) {
        table.print();
        std::fprintf(stderr, "bench-perf: %s\n", e.what());
        return 1;
    }
    table.note("runs: " + std::to_string(settings.runs) +
               " of each side, interleaved; medians. Rules: " + settings.rules);
    table.note("plain strings: " + std::to_string(plainRules) + " rules with " +
               std::to_string(plainStrings) + " strings (the default library's shape), texts from " +
               settings.crypto);
    table.note("no warm-up before any timed scan; CPU is the processor time of every thread (children: "
               "user + system); CI runs none of this");
    table.note("load average (1 min): " + loadBefore + " at the start, " + loadAverage() + " at the end");
    table.print();
    return 0;
}
