// bench-references [FILE]: the cost of references and functions. FILE (by default libLLVM-15)
// is loaded with and without them; a database made for the purpose has 10,000 references to one
// table. QUARRY_BENCH_RUNS sets the runs of each side (default 3); medians go to the table.
#include "bench/references/bench_parts.hpp"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace bench_references {

const char *const SECTION = "(15) references and functions (wall, medians)";

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace bench_references

int main(int argc, char **argv) {
    std::string file = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
    if (access(file.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench-references: %s is not readable (give another file)\n", file.c_str());
        return 2;
    }
    const char *runsText = std::getenv("QUARRY_BENCH_RUNS");
    int runs = std::max(1, runsText ? std::atoi(runsText) : 3);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    std::string dir = scratch.path().toStdString();
    bench::Table table;
    bool ok = bench_references::firstLoad(table, file, dir, runs);
    ok = bench_references::referencesList(table, dir, runs) && ok;
    table.finish();
    return ok ? 0 : 1;
}
