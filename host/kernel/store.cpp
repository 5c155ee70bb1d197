#include "host/kernel/store.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace host {

namespace {

constexpr const char *formatName = "quarry database";
constexpr int formatVersion = 1;
constexpr size_t chunkSize = 1 << 20;
enum ChunkKind { BytesChunk = 0, FlagsChunk = 1 };

SqliteDb openFile(const std::string &path, int mode) {
    sqlite3 *raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, mode, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        throw StoreError("cannot open the database " + path + ": " +
                         (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

void removeFileSet(const std::string &path) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

} // namespace

bool Store::looksLikeDatabase(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    char head[16] = {};
    return f.read(head, sizeof head) && std::memcmp(head, "SQLite format 3", 16) == 0;
}

void Store::writeSchema(sqlite3 *db) {
    execute(db, "CREATE TABLE format(name TEXT NOT NULL, version INTEGER NOT NULL);"
                "CREATE TABLE info(key TEXT PRIMARY KEY, value);"
                "CREATE TABLE segments(id INTEGER PRIMARY KEY, start_ea INTEGER NOT NULL,"
                " end_ea INTEGER NOT NULL, name TEXT NOT NULL, class TEXT NOT NULL, type INTEGER NOT NULL,"
                " stored INTEGER NOT NULL);"
                "CREATE TABLE chunks(segment INTEGER NOT NULL, kind INTEGER NOT NULL, n INTEGER NOT NULL,"
                " data BLOB NOT NULL, PRIMARY KEY(segment, kind, n));"
                "CREATE TABLE comments(ea INTEGER NOT NULL, repeatable INTEGER NOT NULL, text TEXT NOT NULL,"
                " PRIMARY KEY(ea, repeatable));");
    Statement(db, "INSERT INTO format VALUES(?, ?)").bind(1, formatName).bind(2, formatVersion).run();
}

void Store::writeChunks(sqlite3 *db, size_t segment, int kind, const std::vector<uint8_t> &data) {
    Statement(db, "DELETE FROM chunks WHERE segment = ? AND kind = ?")
        .bind(1, int64_t(segment))
        .bind(2, kind)
        .run();
    Statement insert(db, "INSERT INTO chunks VALUES(?, ?, ?, ?)");
    for (size_t at = 0, n = 0; at < data.size(); at += chunkSize, ++n) {
        insert.bind(1, int64_t(segment)).bind(2, kind).bind(3, int64_t(n));
        insert.bindBlob(4, data.data() + at, std::min(chunkSize, data.size() - at)).run();
    }
}

void Store::writeSegments(sqlite3 *db, const Database &source) {
    Statement info(db, "INSERT INTO info VALUES(?, ?)");
    info.bind(1, "arch").bind(2, int64_t(source.arch())).run();
    info.bind(1, "analyse").bind(2, int64_t(source.wantsAnalysis())).run();
    Statement seg(db, "INSERT INTO segments VALUES(?, ?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; i < source.segmentCount(); ++i) {
        const Segment &s = source.segment(i);
        seg.bind(1, int64_t(i)).bind(2, int64_t(s.seg.start_ea)).bind(3, int64_t(s.seg.end_ea));
        seg.bind(4, s.name).bind(5, s.cls).bind(6, s.seg.type).bind(7, int64_t(s.bytes.size())).run();
        writeChunks(db, i, BytesChunk, s.bytes);
        writeChunks(db, i, FlagsChunk, s.flags.packed());
    }
    Statement comment(db, "INSERT INTO comments VALUES(?, ?, ?)");
    for (bool rpt : {false, true})
        for (const auto &[ea, text] : source.comments(rpt))
            comment.bind(1, int64_t(ea)).bind(2, int64_t(rpt)).bind(3, text).run();
}

void Store::create(const std::string &path, const Database &source, bool analysed) {
    // Built beside the target and renamed over it, so a crash never leaves half a database.
    std::string temp = path + ".new";
    removeFileSet(temp);
    try {
        SqliteDb db = openFile(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        execute(db.get(), "BEGIN");
        writeSchema(db.get());
        writeSegments(db.get(), source);
        Statement(db.get(), "INSERT INTO info VALUES('analysed', ?)").bind(1, int64_t(analysed)).run();
        execute(db.get(), "COMMIT");
        db.reset();
        // A journal left by a killed session belongs to the file being replaced, not to this one.
        std::remove((path + "-journal").c_str());
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            throw StoreError("cannot write the database " + path + ": " + std::strerror(errno));
    } catch (...) {
        removeFileSet(temp);
        throw;
    }
}

Store::Store(const std::string &path) : db_(openFile(path, SQLITE_OPEN_READWRITE)) {
    int64_t version = -1;
    try {
        Statement format(db_.get(), "SELECT name, version FROM format");
        if (format.step() && format.text(0) == formatName)
            version = format.integer(1);
    } catch (const StoreError &) {
        // Not our schema, or no SQLite file at all: said below in one line.
    }
    if (version < 0)
        throw StoreError(path + " is not a Quarry database");
    if (version != formatVersion)
        throw StoreError(path + " is a database of format version " + std::to_string(version) +
                         "; this host reads version " + std::to_string(formatVersion));
}

StoredDatabase Store::load() {
    StoredDatabase out;
    Statement info(db_.get(), "SELECT key, value FROM info");
    while (info.step()) {
        std::string key = info.text(0);
        if (key == "arch")
            out.image.arch = Arch(info.integer(1));
        else if (key == "analyse")
            out.image.analyse = info.integer(1) != 0;
        else if (key == "analysed")
            out.analysed = info.integer(1) != 0;
    }
    Statement segs(db_.get(), "SELECT start_ea, end_ea, name, class, type, stored FROM segments ORDER BY id");
    Statement chunks(db_.get(), "SELECT data FROM chunks WHERE segment = ? AND kind = ? ORDER BY n");
    for (int64_t id = 0; segs.step(); ++id) {
        LoadedSegment s;
        s.start = uint64_t(segs.integer(0));
        s.end = uint64_t(segs.integer(1));
        s.name = segs.text(2);
        s.cls = segs.text(3);
        s.type = uint8_t(segs.integer(4));
        s.bytes.reserve(size_t(segs.integer(5)));
        out.flags.emplace_back();
        for (int kind : {BytesChunk, FlagsChunk}) {
            chunks.bind(1, id).bind(2, kind);
            while (chunks.step())
                chunks.appendBlob(0, kind == BytesChunk ? s.bytes : out.flags.back());
            chunks.reset();
        }
        out.image.segments.push_back(std::move(s));
    }
    Statement comments(db_.get(), "SELECT ea, repeatable, text FROM comments");
    while (comments.step())
        out.image.comments.push_back(
            {uint64_t(comments.integer(0)), comments.integer(1) != 0, comments.text(2)});
    out.image.format = "database";
    return out;
}

void Store::begin() {
    if (!open_)
        execute(db_.get(), "BEGIN IMMEDIATE");
    open_ = true;
}

void Store::commit() {
    if (open_)
        execute(db_.get(), "COMMIT");
    open_ = false;
}

void Store::setComment(ea_t ea, bool repeatable, const std::string &text) {
    if (text.empty()) {
        if (!deleteComment_)
            deleteComment_ = std::make_unique<Statement>(
                db_.get(), "DELETE FROM comments WHERE ea = ? AND repeatable = ?");
        deleteComment_->reset(); // a failed step leaves it unreset
        deleteComment_->bind(1, int64_t(ea)).bind(2, int64_t(repeatable)).run();
        return;
    }
    if (!replaceComment_)
        replaceComment_ =
            std::make_unique<Statement>(db_.get(), "INSERT OR REPLACE INTO comments VALUES(?, ?, ?)");
    replaceComment_->reset();
    replaceComment_->bind(1, int64_t(ea)).bind(2, int64_t(repeatable)).bind(3, text).run();
}

void Store::saveFlags(const Database &db, size_t segment) {
    writeChunks(db_.get(), segment, FlagsChunk, db.segment(segment).flags.packed());
}

void Store::setAnalysed(bool done) {
    Statement(db_.get(), "INSERT OR REPLACE INTO info VALUES('analysed', ?)").bind(1, int64_t(done)).run();
}

} // namespace host
