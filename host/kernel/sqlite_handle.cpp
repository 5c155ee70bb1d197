/*
 * Wraps SQLite so that a failing prepare, bind, step or execute throws StoreError with SQLite's
 * message. A Statement is prepared once, bound through chained calls, then stepped row by row or
 * run to its end, which leaves it ready for new values.
 */
#include "host/kernel/sqlite_handle.hpp"

namespace host {

namespace {
// The message is that of the connection's latest call, so this must come straight after the failed
// one.
[[noreturn]] void fail(sqlite3 *db, const std::string &what) {
    throw StoreError(what + ": " + sqlite3_errmsg(db));
}
} // namespace

Statement::Statement(sqlite3 *db, const char *sql) : db_(db) {
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        fail(db, "database statement failed");
    s_.reset(s);
}

Statement &Statement::bind(int n, int64_t v) {
    if (sqlite3_bind_int64(s_.get(), n, v) != SQLITE_OK)
        fail(db_, "database binding failed");
    return *this;
}

Statement &Statement::bind(int n, const std::string &text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string will do.
    if (sqlite3_bind_text(s_.get(), n, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "database binding failed");
    return *this;
}

Statement &Statement::bindBlob(int n, const void *data, size_t size) {
    // SQLITE_STATIC takes no copy: data must stay unchanged until the statement has run. For size
    // 0 a non-null pointer is passed, because a null one would bind NULL, which a NOT NULL column
    // refuses.
    if (sqlite3_bind_blob64(s_.get(), n, size ? data : "", size, SQLITE_STATIC) != SQLITE_OK)
        fail(db_, "database binding failed");
    return *this;
}

Statement &Statement::bindNull(int n) {
    if (sqlite3_bind_null(s_.get(), n) != SQLITE_OK)
        fail(db_, "database binding failed");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(s_.get());
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail(db_, "database access failed");
    return false;
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    // sqlite3_reset keeps the bound values, hence the second call. Its result only repeats an
    // error that step has thrown already.
    sqlite3_reset(s_.get());
    sqlite3_clear_bindings(s_.get());
}

std::string Statement::text(int col) const {
    // Fetched before its length, as fetching may convert the value and change the byte count.
    const unsigned char *t = sqlite3_column_text(s_.get(), col);
    return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(s_.get(), col)))
             : std::string();
}

void Statement::appendBlob(int col, std::vector<uint8_t> &out) const {
    // Null for an empty blob as well as for NULL; out then stays as it is.
    const auto *b = static_cast<const uint8_t *>(sqlite3_column_blob(s_.get(), col));
    if (b)
        out.insert(out.end(), b, b + sqlite3_column_bytes(s_.get(), col));
}

bool hasTable(sqlite3 *db, const char *name) {
    return Statement(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?")
        .bind(1, name)
        .step();
}

void execute(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw StoreError(std::string("database access failed: ") + text);
    }
}

} // namespace host
