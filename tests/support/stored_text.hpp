// What a database file keeps, read the way a person would check it with sqlite3.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace testing_support {

// Shows the comments of the database open on db as the table comments(ea, repeatable, text), a
// row for each comment, the way a person's query asks for them (the file packs them in blocks).
// A temporary table: the file is not changed.
void showCommentRows(sqlite3 *db);

// The first column of the first row that query gives on the database at path (read-only, its
// comments shown as rows), with arg bound to its one parameter when given; empty when there is
// no row.
std::string storedText(const std::string &path, const std::string &query,
                       const std::optional<std::string> &arg = std::nullopt);

// The name the database at path keeps for ea, the file's or a person's; empty when it has none.
std::string storedName(const std::string &path, uint64_t ea);
// The lowest address the database at path keeps the name for, as "0x401000"; empty when none.
std::string storedAddressOfName(const std::string &path, const std::string &name);

} // namespace testing_support
