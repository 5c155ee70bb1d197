/*
 * Reads a database file through its own read-only SQLite connection, opened and closed within each
 * call. Text queries run after the packed comments have been unpacked into a temporary table, so
 * that SQL can see them as rows. Name lookups instead build a map by address, from the packed name
 * blocks first and the rows of the names table second, and search that map. A database that cannot
 * be opened yields an empty result, the same as a missing entry.
 */
#include "tests/support/stored_text.hpp"

#include "host/kernel/comment_blocks.hpp"
#include "host/kernel/name_blocks.hpp"

#include <cstdio>
#include <map>
#include <sqlite3.h>
#include <vector>

namespace testing_support {

void showCommentRows(sqlite3 *db) {
    // Preparing the query doubles as the test for the packed layout: it fails when there is no
    // comment_blocks table.
    sqlite3_stmt *blocks = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT first_ea, data FROM comment_blocks", -1, &blocks, nullptr) !=
        SQLITE_OK)
        return; // no blocks: the comments are rows already
    // SQLite looks up an unqualified table name in the temp schema first, so a query on comments
    // reaches this table. Temporary tables can be made on a read-only connection too.
    sqlite3_exec(
        db,
        "CREATE TEMP TABLE comments(ea INTEGER NOT NULL, repeatable INTEGER NOT NULL, text TEXT NOT NULL,"
        " PRIMARY KEY(ea, repeatable))",
        nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO temp.comments VALUES(?, ?, ?)", -1, &insert, nullptr);
    std::vector<host::BlockComment> found;
    while (sqlite3_step(blocks) == SQLITE_ROW) {
        // The vector is reused from block to block; without clearing it, earlier comments would be
        // inserted again.
        found.clear();
        host::unpackComments(uint64_t(sqlite3_column_int64(blocks, 0)),
                             static_cast<const uint8_t *>(sqlite3_column_blob(blocks, 1)),
                             size_t(sqlite3_column_bytes(blocks, 1)), found);
        for (const host::BlockComment &c : found) {
            sqlite3_bind_int64(insert, 1, int64_t(c.ea));
            sqlite3_bind_int(insert, 2, c.repeatable);
            // The length is passed explicitly, and SQLITE_TRANSIENT makes SQLite take its own copy
            // of the text.
            sqlite3_bind_text(insert, 3, c.text.data(), int(c.text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            // A statement must be reset before new values can be bound to it for the next row.
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(blocks);
}

std::string storedText(const std::string &path, const std::string &query,
                       const std::optional<std::string> &arg) {
    sqlite3 *db = nullptr;
    std::string out;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        showCommentRows(db);
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &q, nullptr) == SQLITE_OK) {
            if (arg)
                sqlite3_bind_text(q, 1, arg->c_str(), -1, SQLITE_TRANSIENT);
            // A first row whose column is NULL gives the empty string, just as no row does.
            // Numbers come back as their text.
            if (sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0))
                out = reinterpret_cast<const char *>(sqlite3_column_text(q, 0));
        }
        sqlite3_finalize(q);
    }
    // SQLite can hand out a connection even when opening fails, so it is closed on both paths.
    sqlite3_close(db);
    return out;
}

namespace {

// Every name the database keeps, by address: the file's packed ones, then a person's over them.
std::map<uint64_t, std::string> storedNames(const std::string &path) {
    std::map<uint64_t, std::string> names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT first_ea, data FROM name_blocks", -1, &q, nullptr) == SQLITE_OK)
            while (sqlite3_step(q) == SQLITE_ROW) {
                std::vector<host::LoadedName> block;
                (void)host::unpackNames(uint64_t(sqlite3_column_int64(q, 0)),
                                        static_cast<const uint8_t *>(sqlite3_column_blob(q, 1)),
                                        size_t(sqlite3_column_bytes(q, 1)), block);
                // Assignment lets a later block replace an earlier name at the same address.
                for (host::LoadedName &n : block)
                    names[n.ea] = std::move(n.name);
            }
        sqlite3_finalize(q);
        q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT ea, name FROM names", -1, &q, nullptr) == SQLITE_OK)
            while (sqlite3_step(q) == SQLITE_ROW) {
                const unsigned char *text = sqlite3_column_text(q, 1);
                std::string name = text ? reinterpret_cast<const char *>(text) : "";
                // An empty or NULL name in a row removes the packed name: with "main" packed for
                // 0x1000 and an empty row there, 0x1000 ends up with no name.
                if (name.empty())
                    names.erase(uint64_t(sqlite3_column_int64(q, 0)));
                else
                    names[uint64_t(sqlite3_column_int64(q, 0))] = name;
            }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return names;
}

} // namespace

std::string storedName(const std::string &path, uint64_t ea) {
    std::map<uint64_t, std::string> names = storedNames(path);
    auto found = names.find(ea);
    return found == names.end() ? "" : found->second;
}

std::string storedAddressOfName(const std::string &path, const std::string &name) {
    // The map is ordered by address, so the first match is the lowest one.
    for (const auto &[ea, text] : storedNames(path))
        if (text == name) {
            // The longest result is "0x", 16 digits and the terminator, 19 bytes.
            char out[24];
            std::snprintf(out, sizeof out, "0x%llX", static_cast<unsigned long long>(ea));
            return out;
        }
    return "";
}

} // namespace testing_support
