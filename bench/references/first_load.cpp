/*
 * Measures what references and functions add to a first load, by loading one file into new
 * databases with them off and on in turn. Each load covers opening, the full analysis and closing;
 * the median times give the ratio, and the last database of each kind gives the growth. A load
 * that fails throws, which ends the measurement with false and no rows.
 */
#include "bench/references/bench_parts.hpp"

#include "host/kernel/session.hpp"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <sys/stat.h>

namespace bench_references {

namespace {

// Drops output and notices and answers file questions with nothing, so no load waits for a user.
class QuietFace : public host::Face {
public:
    std::string done; // the analysis' last line
    void output(const char *, size_t) override {}
    void notice(const std::string &) override {}
    // Each report replaces the one before, which leaves the last one for the summary.
    void progress(const host::AnalysisProgress &progress) override { done = host::progressText(progress); }
    std::optional<std::string> askFile(bool, const std::string &, const std::string &) override { return {}; }
};

// A file that cannot be examined counts as 0 bytes; the growth row checks for 0 before dividing.
uint64_t fileSize(const std::string &path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

struct Load {
    double seconds = 0;
    uint64_t databaseBytes = 0;
    std::string summary;
};

// A new database of file and its whole analysis.
Load load(const std::string &file, const std::string &db, bool references) {
    QuietFace face;
    Load out;
    // The clock runs from before the session exists until after the inner block has destroyed it,
    // so closing is part of the time. The database's size is likewise read only after that.
    auto started = std::chrono::steady_clock::now();
    {
        host::Session session(face);
        host::OpenOptions options;
        options.input = file;
        options.dbPath = db;
        // Every run uses the same path again, so each must start a new database.
        options.newDb = true;
        options.references = references;
        if (host::Result<void> opened = session.open(options); !opened)
            throw std::runtime_error(opened.error());
        // Without this wait the time would leave out analysis still going on after open returns.
        session.analysis().wait();
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out.databaseBytes = fileSize(db);
    out.summary = face.done;
    return out;
}

} // namespace

bool firstLoad(bench::Table &table, const std::string &file, const std::string &scratch, int runs) {
    std::vector<double> with, without;
    Load on, off;
    try {
        for (int run = 0; run < runs; ++run) {
            // In turns, so that the page cache and the machine's load weigh on both alike.
            off = load(file, scratch + "/off.qdb", false);
            without.push_back(off.seconds);
            on = load(file, scratch + "/on.qdb", true);
            with.push_back(on.seconds);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench-references: %s\n", e.what());
        return false;
    }
    double a = median(with), b = median(without), ratio = b > 0 ? a / b : 0;
    // Converted before subtracting, since the unsigned difference would wrap if the second
    // database were smaller.
    double growth = double(on.databaseBytes) - double(off.databaseBytes);
    table.add({SECTION, "first load and analysis with them / switched off (instructions only)",
               bench::fixed(ratio, 2), "wall <= 1.30", ratio <= 1.3,
               bench::fixed(a, 2) + " s vs " + bench::fixed(b, 2) + " s; " + on.summary});
    // Growth is relative to the database without references: 150 MB against 120 MB gives 25.0 %.
    table.add({SECTION, "database growth from references and functions",
               bench::fixed(off.databaseBytes ? 100.0 * growth / double(off.databaseBytes) : 0.0, 1) + " %",
               "", true,
               bench::fixed(double(on.databaseBytes) / 1e6, 1) + " MB vs " +
                   bench::fixed(double(off.databaseBytes) / 1e6, 1) + " MB"});
    return true;
}

} // namespace bench_references
