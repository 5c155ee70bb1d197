// The one table the benchmarks print: a row per measure, with its target and whether it holds.
// Each benchmark program adds its rows; with BENCH_ROWS naming a file, they are appended to it
// instead of printed, and the program that prints takes them in first, so that `make bench`
// shows one table of every program's rows.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string section;
    std::string measure;
    std::string value;  // the figure, formatted
    std::string target; // empty: for information
    bool holds = true;
    std::string detail; // the times behind the figure
};

class Table {
public:
    void add(Row row) { rows_.push_back(std::move(row)); }
    void note(std::string line) { notes_.push_back(std::move(line)); }
    void print() const;
    // Appends the rows to the file BENCH_ROWS names and returns true; false when it names none.
    bool save() const;
    // Takes in the rows saved there by other programs (none when it names no file).
    void load();
    // Prints the table, or saves it when BENCH_ROWS is set.
    void finish() const;

private:
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};

std::string fixed(double value, int decimals);
std::string milliseconds(double seconds);
// "1.23 (CPU)"-style texts: a figure and the clock it was measured on.
std::string ratioTarget(const char *comparison, double target, const char *clock);

} // namespace bench
