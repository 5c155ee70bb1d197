// What a database file keeps, read the way a person would check it with sqlite3.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// The first column of the first row that query gives on the database at path (read-only), with
// arg bound to its one parameter when given; empty when there is no row.
std::string storedText(const std::string &path, const std::string &query,
                       const std::optional<std::string> &arg = std::nullopt);

} // namespace testing_support
