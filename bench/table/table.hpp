// The one table the benchmark prints: a row per measure, with its target and whether it holds.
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

private:
    std::vector<Row> rows_;
    std::vector<std::string> notes_;
};

std::string fixed(double value, int decimals);
std::string milliseconds(double seconds);

} // namespace bench
