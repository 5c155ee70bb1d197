#include "bench/perf/table.hpp"

#include <algorithm>
#include <cstdio>

namespace bench {

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string milliseconds(double seconds) {
    return fixed(seconds * 1e3, seconds < 0.01 ? 2 : 1) + " ms";
}

void Table::print() const {
    size_t measureWidth = 7, valueWidth = 5, targetWidth = 6;
    for (const Row &row : rows_) {
        measureWidth = std::max(measureWidth, row.measure.size());
        valueWidth = std::max(valueWidth, row.value.size());
        targetWidth = std::max(targetWidth, row.target.size());
    }
    auto line = [&](const std::string &measure, const std::string &value, const std::string &target,
                    const std::string &status, const std::string &detail) {
        std::printf("  %-*s  %*s  %-*s  %-4s  %s\n", int(measureWidth), measure.c_str(), int(valueWidth),
                    value.c_str(), int(targetWidth), target.c_str(), status.c_str(), detail.c_str());
    };
    // Sections in their numbered order, whatever order they were measured in.
    std::vector<Row> rows = rows_;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.section < b.section; });
    std::string section;
    line("measure", "value", "target", "", "detail");
    for (const Row &row : rows) {
        if (row.section != section) {
            section = row.section;
            std::printf("%s\n", section.c_str());
        }
        line(row.measure, row.value, row.target,
             row.target.empty() ? ""
             : row.holds        ? "ok"
                                : "MISS",
             row.detail);
    }
    for (const std::string &note : notes_)
        std::printf("%s\n", note.c_str());
    std::fflush(stdout);
}

} // namespace bench
