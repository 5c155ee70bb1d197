// bench-perf [--runs N] [--llvm FILE] [--crypto FILE] [--segment MB] [--only DIGITS]: one table of ratios,
// each measured side by side in this run. The plug-in's scan phase runs in this process on a kernel session
// (as bench targets link the plug-in's objects and the host kernel); memory is measured on child batch hosts.
#include "bench/perf/bench_session.hpp"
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
    settings.scalingSegment = 48u << 20;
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
    auto wanted = [&](char section) { return only.empty() || only.find(section) != std::string::npos; };
    bench::Table table;
    try {
        std::fprintf(stderr, "bench-perf: memory of batch runs\n");
        std::shared_ptr<bench::MemoryRuns> memory = wanted('5') ? bench::measureMemory(settings) : nullptr;
        if (wanted('7'))
            std::fprintf(stderr, "bench-perf: a 4 GB database\n");
        std::shared_ptr<bench::LargeRuns> large = wanted('7') ? bench::measureLarge(settings) : nullptr;
        uint64_t llvmBytes = 0;
        if (wanted('1') || wanted('2') || wanted('5') || wanted('6')) {
            std::fprintf(stderr, "bench-perf: loading %s\n", settings.llvm.c_str());
            bench::BenchSession llvm(settings.llvm);
            llvmBytes = llvm.databaseBytes();
            if (wanted('1'))
                bench::engineOverhead(table, settings, "libLLVM-15");
            if (wanted('2'))
                bench::againstCommandLine(table, settings, "libLLVM-15", settings.llvm);
            if (wanted('6'))
                bench::phases(table, settings, "libLLVM-15");
        }
        if (wanted('2')) {
            bench::BenchSession crypto(settings.crypto);
            bench::againstCommandLine(table, settings, "libcrypto.so.3", settings.crypto);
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
    table.note("before each timed scan, as much fresh memory as its copies take is filled and freed, so that "
               "they get memory the machine backs already");
    table.note("load average (1 min): " + loadBefore + " at the start, " + loadAverage() + " at the end");
    table.print();
    return 0;
}
