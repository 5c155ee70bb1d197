// What a database file keeps, read the way a person would check it with sqlite3.
#pragma once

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

} // namespace testing_support
