// The store over fuzzed database files: opened, loaded into a database, every segment's bytes
// read, and a comment committed as a run would. A refusal must be a StoreError from opening or a
// failed load; any other escape is a finding, and so is a change committed to a file that SQLite's
// own check finds damaged.
#include "tests/fuzz/fuzz_entry.hpp"

#include "host/kernel/database.hpp"
#include "host/kernel/store.hpp"

#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

const std::string &scratchPath() {
    static const std::string path = fuzzScratchFolder() + "/input.qdb";
    return path;
}

// What PRAGMA quick_check says of the file, read without changing it; "ok" for a sound one.
std::string quickCheck(const std::string &path) {
    sqlite3 *db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &check, nullptr) == SQLITE_OK) {
            int rc = sqlite3_step(check);
            answer = rc == SQLITE_ROW ? reinterpret_cast<const char *>(sqlite3_column_text(check, 0))
                                      : sqlite3_errmsg(db);
        } else {
            answer = sqlite3_errmsg(db);
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return answer;
}

void openAndRead(const uint8_t *data, size_t size) {
    const std::string &path = scratchPath();
    std::remove((path + "-journal").c_str());
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    bool damaged = quickCheck(path) != "ok";

    host::Store store(path);
    host::Result<host::StoredDatabase> loaded = store.load();
    if (!loaded)
        return;
    host::StoredDatabase &stored = *loaded;
    host::Database db(std::move(stored.image));
    for (size_t i = 0; i < db.segmentCount(); ++i) {
        db.segment(i).flags.setPacked(std::move(stored.flags[i]));
        db.segment(i).bytes = store.bytesOf(i);
        uint8_t head[64];
        const segment_t &s = db.segment(i).seg;
        db.read(head, size_t(std::min<uint64_t>(sizeof head, s.size())), s.start_ea);
        db.itemEnd(s.start_ea);
    }
    store.takeReadFailure();

    store.begin();
    bool changed =
        store.setComment(db.segmentCount() ? db.segment(0).seg.start_ea : 0, true, "#YARA: \"fuzz\" ");
    if (store.commit() && changed && damaged)
        std::abort(); // written on top of the damage
}

} // namespace

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size) {
    try {
        openAndRead(data, size);
    } catch (const host::StoreError &) {
    } catch (const host::LoadError &) {
    }
    return 0;
}
