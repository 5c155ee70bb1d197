#include "tests/support/stored_text.hpp"

#include <sqlite3.h>

namespace testing_support {

std::string storedText(const std::string &path, const std::string &query,
                       const std::optional<std::string> &arg) {
    sqlite3 *db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &q, nullptr) == SQLITE_OK) {
            if (arg)
                sqlite3_bind_text(q, 1, arg->c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
                out = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
}

} // namespace testing_support
