/*
 * Compares the host's first load of the large library with objdump disassembling the same file, in
 * processor time, memory and wall time. Three child processes run one after another; the two host
 * runs are averaged for time, and the higher of their peaks is taken for memory. A row passes only
 * when all three children exited with 0.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/child_process.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/sections.hpp"

#include "platform/system.hpp"

#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {

constexpr const char *OBJDUMP = "/usr/bin/objdump";
// The first two are shares of objdump's time: if objdump takes 60 s, the host may take 9 s. The
// third is a multiple of the file's size.
constexpr double CPU_TARGET = 0.15, WALL_TARGET = 0.15, MEMORY_TARGET = 2.5;
constexpr int PINNED = 8;
const char *const SECTION = "(8) first load of libLLVM-15 (batch host: load and analysis) / objdump -d";

} // namespace

void firstLoad(Table &table, const Settings &settings) {
    if (access(OBJDUMP, X_OK) != 0) {
        table.add({SECTION, "objdump", "-", "", true, "objdump is not installed (binutils)"});
        return;
    }
    // Host and objdump get the same processor setting. With fewer than 8 processors it is 0, and a
    // note replaces the wall time row.
    bool pinned = platform::logicalProcessorCount() >= unsigned(PINNED);
    int processors = pinned ? PINNED : 0;
    std::string db = settings.scratch + "/first_load.qdb";
    auto load = [&] {
        ChildRun run =
            runChild({hostPath(), "--batch", "--quiet", "--new-db", "--db", db, settings.llvm}, processors);
        // Nothing of the first load is left on disk when the second one starts.
        std::remove(db.c_str());
        return run;
    };
    // Host, objdump, host: a drift of the machine's speed meets both sides alike.
    ChildRun first = load();
    ChildRun objdump = runChild({OBJDUMP, "-d", settings.llvm}, processors);
    ChildRun second = load();
    bool loaded = first.exitCode == 0 && second.exitCode == 0 && objdump.exitCode == 0;
    double cpu = (first.cpuSeconds + second.cpuSeconds) / 2, wall = (first.seconds + second.seconds) / 2;
    long peak = std::max(first.peakKilobytes, second.peakKilobytes);
    // A failed run still yields numbers here; loaded is what keeps its rows from passing.
    double cpuRatio = cpu / objdump.cpuSeconds, wallRatio = wall / objdump.seconds;
    // The peak is in units of 1024 bytes: 250,000 of them over a file of 128,000,000 bytes give
    // 2.0.
    double memory = double(peak) * 1024.0 / double(fileSize(settings.llvm));
    std::string times = fixed(cpu, 2) + " s vs " + fixed(objdump.cpuSeconds, 2) + " s CPU";
    if (!loaded)
        times += " (a run failed)";
    table.add({SECTION, "processor time", fixed(cpuRatio, 2), ratioTarget("<=", CPU_TARGET, "CPU"),
               loaded && cpuRatio <= CPU_TARGET, times});
    table.add(
        {SECTION, "peak resident memory / the file's size", fixed(memory, 2),
         "memory <= " + fixed(MEMORY_TARGET, 1), loaded && memory <= MEMORY_TARGET,
         fixed(peak / 1024.0, 0) + " MB (objdump " + fixed(objdump.peakKilobytes / 1024.0, 0) + " MB)"});
    if (pinned)
        table.add({SECTION, "wall time, both on 8 processors (taskset)", fixed(wallRatio, 2),
                   ratioTarget("<=", WALL_TARGET, "wall"), loaded && wallRatio <= WALL_TARGET,
                   fixed(wall, 2) + " s vs " + fixed(objdump.seconds, 2) + " s"});
    else
        table.note("first load: fewer than 8 processors here, so only the CPU row counts");
}

} // namespace bench
