// SQLite connections and statements behind RAII, and the few calls the store needs.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SqliteCloser {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteCloser>;

class Statement {
public:
    Statement(sqlite3 *db, const char *sql);

    Statement &bind(int n, int64_t v);
    Statement &bind(int n, const std::string &text);
    Statement &bindBlob(int n, const void *data, size_t size);
    Statement &bindNull(int n);
    // Steps once: true while a row is there.
    bool step();
    // Steps to the end, then makes the statement ready for new bindings.
    void run();
    void reset();

    int64_t integer(int col) const { return sqlite3_column_int64(s_.get(), col); }
    bool isNull(int col) const { return sqlite3_column_type(s_.get(), col) == SQLITE_NULL; }
    std::string text(int col) const;
    // Appends the column's bytes to out.
    void appendBlob(int col, std::vector<uint8_t> &out) const;

private:
    sqlite3 *db_;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> s_;
};

void execute(sqlite3 *db, const char *sql);
bool hasTable(sqlite3 *db, const char *name);

} // namespace host
