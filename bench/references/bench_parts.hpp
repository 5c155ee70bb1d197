// The two halves of bench-references, each adding its rows to the table.
#pragma once

#include "bench/table/table.hpp"

#include <string>
#include <vector>

namespace bench_references {

// The median of runs first loads of file with references and functions against the same loads
// with them switched off, taken in turns; the database's growth from them. False when a load fails.
bool firstLoad(bench::Table &table, const std::string &file, const std::string &scratch, int runs);

// X on an address with 10,000 references until its window shows its first rows, against the
// time the same window takes to show the first rows of a 10,000-row match list.
bool referencesList(bench::Table &table, const std::string &scratch, int runs);

extern const char *const SECTION;

// The median of values.
double median(std::vector<double> values);

} // namespace bench_references
