// Reopening the database of a large library (libLLVM-15, about 150 MB): the store's open and
// load as the host does it, with SQLite's check of every page beside the same open without the
// check, alternated in one run, and the whole host program reopening it. The target: the
// program's reopen within 1.5 times the same reopen less the check, file pages in memory.
#include "bench/table/table.hpp"
#include "host/kernel/database.hpp"
#include "host/kernel/store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char *const kLibrary = "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
constexpr int kRounds = 15;

double seconds(const std::chrono::steady_clock::time_point &since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What the host does with an existing database before the analysis and the plug-ins.
double reopen(const std::string &path, host::Store::OpenCheck check) {
    auto start = std::chrono::steady_clock::now();
    host::Store store(path, host::DatabaseLock(path), check);
    host::Result<host::StoredDatabase> loaded = store.load();
    if (!loaded)
        throw std::runtime_error(loaded.error());
    host::StoredDatabase &stored = *loaded;
    host::Database db(std::move(stored.image));
    for (size_t i = 0; i < db.segmentCount() && i < stored.flags.size(); ++i) {
        db.segment(i).flags.setPacked(std::move(stored.flags[i]));
        db.segment(i).bytes = store.bytesOf(i);
    }
    return seconds(start);
}

} // namespace

int main() {
    struct stat info {};
    if (::stat(kLibrary, &info) != 0) {
        std::printf("%s is not installed: nothing to measure\n", kLibrary);
        return 0;
    }
    char folder[] = "/tmp/quarry-bench-reopen-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    std::string db = std::string(folder) + "/llvm.qdb";
    std::string host = std::string(QUARRY_BIN_DIR) + "/quarry-host";
    std::string build = host + " --batch --quiet --db " + db + " " + kLibrary + " >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0)
        return 1;
    struct stat dbInfo {};
    ::stat(db.c_str(), &dbInfo);

    std::vector<double> checked, unchecked, program;
    reopen(db, host::Store::OpenCheck::Pages); // the file's pages into memory
    for (int round = 0; round < kRounds; ++round) {
        unchecked.push_back(reopen(db, host::Store::OpenCheck::None));
        checked.push_back(reopen(db, host::Store::OpenCheck::Pages));
        auto start = std::chrono::steady_clock::now();
        if (std::system(build.c_str()) != 0)
            return 1;
        program.push_back(seconds(start));
    }
    double with = median(checked), without = median(unchecked), whole = median(program);
    const char *section = "(16) reopening libLLVM-15's database (wall, medians, file pages in memory)";
    bench::Table table;
    // The program's reopen without the check: the same program less what the check adds in-process.
    double ratio = whole / (whole - (with - without));
    table.add({section, "the host program reopening it / the same without the page check",
               bench::fixed(ratio, 2), bench::ratioTarget("<=", 1.5, "wall"), ratio <= 1.5,
               bench::milliseconds(whole) + " vs " + bench::milliseconds(whole - (with - without)) + ", " +
                   bench::fixed(double(dbInfo.st_size) / 1e6, 1) + " MB, " + std::to_string(kRounds) +
                   " rounds"});
    table.add({section, "the store's open and load alone, with the page check / without it",
               bench::fixed(with / without, 2), "", true,
               bench::milliseconds(with) + " vs " + bench::milliseconds(without)});
    table.finish();
    std::string clean = std::string("rm -rf ") + folder;
    std::system(clean.c_str());
    return ratio <= 1.5 ? 0 : 1;
}
