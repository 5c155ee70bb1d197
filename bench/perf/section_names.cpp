/*
 * Measures what a million function symbols add to a first load. One generated assembly source is
 * assembled once and linked twice, so the two ELF files have the same code and differ in their
 * symbols. Child hosts load each file twice; the mean processor times and the higher peaks are
 * then compared in two rows. A build that fails throws and ends the section, while a load that
 * fails is reported in the rows and keeps them from passing.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/child_process.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/sections.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace bench {

namespace {

// Also written out in the SECTION text below.
constexpr int FUNCTIONS = 1000000;
constexpr double TIME_TARGET = 3.0, MEMORY_TARGET = 2.0;
const char *const SECTION =
    "(9) names in bulk: 1,000,000 one-byte functions, each a global FUNC symbol / no symbols";

// One ret per function; with symbols, each is a global function of one byte.
std::string writeAssembly(const std::string &path) {
    std::ofstream out(path);
    // Gives ld its entry point. The label shares its address with f0 and adds no byte, so function
    // n lies at offset n of .text, each being a single ret.
    out << ".text\n.globl _start\n_start:\n";
    for (int n = 0; n < FUNCTIONS; ++n)
        out << ".globl f" << n << "\n.type f" << n << ", @function\nf" << n << ":\n\tret\n.size f" << n
            << ", 1\n";
    // Brings out a write error, such as a full disk, while it can still be reported; the stream's
    // destructor would pass over it in silence.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
    return path;
}

void build(const std::vector<std::string> &command) {
    if (runChild(command).exitCode != 0)
        throw std::runtime_error("cannot build the symbol fixture with " + command[0]);
}

// All four loads use the same database path, so each removes its database before the next one
// starts. The exit code is left for the caller to check.
ChildRun load(const std::string &elf, const std::string &db) {
    ChildRun run = runChild({hostPath(), "--batch", "--quiet", "--new-db", "--db", db, elf});
    std::remove(db.c_str());
    return run;
}

} // namespace

void namesInBulk(Table &table, const Settings &settings) {
    if (access("/usr/bin/as", X_OK) != 0 || access("/usr/bin/ld", X_OK) != 0) {
        table.add({SECTION, "as and ld", "-", "", true, "binutils are not installed"});
        return;
    }
    std::string folder = settings.scratch;
    std::string object = folder + "/functions.o", named = folder + "/functions.elf",
                bare = folder + "/bare.elf";
    // writeAssembly runs while this argument list is being built, so the source is complete on
    // disk before the assembler starts.
    build({"/usr/bin/as", "-o", object, writeAssembly(folder + "/functions.s")});
    build({"/usr/bin/ld", "-o", named, object});
    build({"/usr/bin/ld", "-s", "-o", bare, object}); // the same code, no symbol table
    std::string db = folder + "/names.qdb";
    // Bare, named, named, bare: a drift of the machine's speed meets both sides alike.
    ChildRun bare1 = load(bare, db), named1 = load(named, db), named2 = load(named, db),
             bare2 = load(bare, db);
    // One failed load out of the four is enough to keep both rows from passing.
    bool loaded = bare1.exitCode == 0 && bare2.exitCode == 0 && named1.exitCode == 0 && named2.exitCode == 0;
    double namedCpu = (named1.cpuSeconds + named2.cpuSeconds) / 2,
           bareCpu = (bare1.cpuSeconds + bare2.cpuSeconds) / 2;
    // Named over bare: 6 s against 2.5 s gives 2.4, within the target of 3.0.
    double time = namedCpu / bareCpu;
    long namedPeak = std::max(named1.peakKilobytes, named2.peakKilobytes);
    long barePeak = std::max(bare1.peakKilobytes, bare2.peakKilobytes);
    // Both peaks are in the same unit, so no conversion to bytes is needed.
    double memory = double(namedPeak) / double(barePeak);
    table.add(
        {SECTION, "first load (batch host, --new-db)", fixed(time, 2), ratioTarget("<=", TIME_TARGET, "CPU"),
         loaded && time <= TIME_TARGET,
         fixed(namedCpu, 2) + " s vs " + fixed(bareCpu, 2) + " s" + (loaded ? "" : " (a load failed)")});
    table.add({SECTION, "peak resident memory of that load", fixed(memory, 2),
               "memory <= " + fixed(MEMORY_TARGET, 1), loaded && memory <= MEMORY_TARGET,
               fixed(namedPeak / 1024.0, 0) + " MB vs " + fixed(barePeak / 1024.0, 0) + " MB"});
    // The sources and binaries of a million functions are dropped here, so that later sections
    // have the room in the scratch folder.
    for (const std::string &path : {object, named, bare, folder + "/functions.s"})
        std::remove(path.c_str());
}

} // namespace bench
