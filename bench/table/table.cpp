/*
 * Collects benchmark rows and notes, then either prints them as one aligned table or appends them
 * as tab-separated lines to the file BENCH_ROWS names. finish chooses: it tries save and prints
 * when no file is named. The program that shows the combined table calls load, which feeds the
 * saved lines back through add and note, and then print. Calling finish after load with the
 * variable still set would append the loaded rows a second time.
 */
#include "bench/table/table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

// snprintf cuts the text at 63 characters, so a huge value loses its end instead of overrunning
// the buffer.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Short times get a second decimal: 0.0042 s becomes "4.20 ms", 0.25 s becomes "250.0 ms".
std::string milliseconds(double seconds) {
    return fixed(seconds * 1e3, seconds < 0.01 ? 2 : 1) + " ms";
}

std::string ratioTarget(const char *comparison, double target, const char *clock) {
    return std::string(clock) + " " + comparison + " " + fixed(target, 2);
}

namespace {

// An empty BENCH_ROWS counts as unset.
const char *rowsFile() {
    const char *path = std::getenv("BENCH_ROWS");
    return path && *path ? path : nullptr;
}

// Tabs and line breaks would split the row.
std::string flat(std::string text) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

bool Table::save() const {
    const char *path = rowsFile();
    if (!path)
        return false;
    std::ofstream out(path, std::ios::app);
    // load reads these fields by position, so the order here and there must change together.
    for (const Row &row : rows_)
        out << "row\t" << flat(row.section) << '\t' << flat(row.measure) << '\t' << flat(row.value) << '\t'
            << flat(row.target) << '\t' << (row.holds ? 1 : 0) << '\t' << flat(row.detail) << '\n';
    for (const std::string &note : notes_)
        out << "note\t" << flat(note) << '\n';
    return true;
}

void Table::load() {
    const char *path = rowsFile();
    if (!path)
        return;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        // getline yields no field after a final tab, so a row without detail comes back with six
        // fields instead of seven; an empty target in the middle is kept. Lines of another shape
        // are skipped.
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        if (fields.size() == 2 && fields[0] == "note")
            note(fields[1]);
        else if (fields.size() >= 6 && fields[0] == "row")
            add({fields[1], fields[2], fields[3], fields[4], fields[5] == "1",
                 fields.size() > 6 ? fields[6] : ""});
    }
}

void Table::finish() const {
    if (!save())
        print();
}

void Table::print() const {
    // The starting widths are the lengths of the headings "measure", "value" and "target".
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
    // Skips an opening parenthesis and reads the digits after it: "(14) a byte search" gives 14. A
    // section without a number gives 0 and comes first.
    auto number = [](const std::string &section) { return std::atoi(section.c_str() + (section[0] == '(')); };
    // The stable sort keeps the rows of a section in the order they were added.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row &a, const Row &b) { return number(a.section) < number(b.section); });
    std::string section;
    line("measure", "value", "target", "", "detail");
    for (const Row &row : rows) {
        if (row.section != section) {
            section = row.section;
            std::printf("%s\n", section.c_str());
        }
        // A row without a target gets no status, whatever holds says.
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
