#include "host/kernel/store.hpp"

#include "host/kernel/comment_blocks.hpp"
#include "host/kernel/reference_blocks.hpp"
#include "host/kernel/write_behind.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host {

namespace {

constexpr const char *formatName = "quarry database";
// Version 1 kept a row for each comment; version 2 packs them in blocks (comment_blocks).
constexpr int kFormatVersion = 2;
constexpr int kRowCommentsVersion = 1;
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

bool lastCallFoundItLocked(sqlite3 *db) {
    int code = sqlite3_errcode(db) & 0xFF;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

[[noreturn]] void throwLocked(const std::string &path) {
    throw StoreError("the database " + path + " is locked by another program; try again when it is closed");
}

// The format version of one of our databases; -1 for any other file. A file that another
// program holds locked past the connection's busy time-out is said to be locked, whatever it is.
int64_t formatVersionOf(sqlite3 *db, const std::string &path) {
    try {
        Statement format(db, "SELECT name, version FROM format");
        if (format.step() && format.text(0) == formatName)
            return format.integer(1);
    } catch (const StoreError &) {
        if (lastCallFoundItLocked(db))
            throwLocked(path);
        if ((sqlite3_errcode(db) & 0xFF) == SQLITE_CORRUPT)
            throw StoreError(path + " is damaged: " + sqlite3_errmsg(db));
        // Not our schema, or no SQLite file at all.
    }
    return -1;
}

// Why changes cannot be saved in a database whose folder takes no new files (SQLite keeps its
// journal beside the file), or nothing.
std::optional<std::string> folderRefusal(const std::string &path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return std::nullopt;
    return "its folder " + folder + " is not writable (" + std::strerror(errno) + ")";
}

void removeFileSet(const std::string &path) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
}

// Replaces the chunks of one kind of a segment by size bytes that fill(at, out, n) gives.
template <typename Fill>
void writeChunks(sqlite3 *db, size_t segment, int kind, uint64_t size, Fill fill,
                 WriteBehind *behind = nullptr) {
    Statement(db, "DELETE FROM chunks WHERE segment = ? AND kind = ?")
        .bind(1, int64_t(segment))
        .bind(2, kind)
        .run();
    Statement insert(db, "INSERT INTO chunks VALUES(?, ?, ?, ?)");
    std::vector<uint8_t> chunk;
    for (uint64_t at = 0, n = 0; at < size; at += kChunkSize, ++n) {
        chunk.resize(size_t(std::min<uint64_t>(kChunkSize, size - at)));
        fill(at, chunk.data(), chunk.size());
        insert.bind(1, int64_t(segment)).bind(2, kind).bind(3, int64_t(n));
        insert.bindBlob(4, chunk.data(), chunk.size()).run();
        if (behind)
            behind->grown();
    }
}

void writeFlags(sqlite3 *db, size_t segment, const std::vector<uint8_t> &packed) {
    writeChunks(db, segment, FlagsChunk, packed.size(),
                [&](uint64_t at, uint8_t *out, size_t n) { std::memcpy(out, packed.data() + at, n); });
}

// Packs comments that come in block order, and in address order within each block, into rows
// of comment_blocks.
class CommentBlockInsert {
public:
    explicit CommentBlockInsert(sqlite3 *db) : insert_(db, "INSERT INTO comment_blocks VALUES(?, ?)") {}
    void add(uint64_t ea, bool repeatable, std::string_view text) {
        if (text.empty())
            return;
        if (!packer_.fits(ea))
            finish();
        packer_.add(ea, repeatable, text.data(), text.size());
    }
    void finish() {
        if (packer_.empty())
            return;
        insert_.bind(1, int64_t(packer_.block()))
            .bindBlob(2, packer_.data().data(), packer_.data().size())
            .run();
        packer_.next();
    }

private:
    Statement insert_;
    CommentPacker packer_;
};

} // namespace

bool Store::isQuarryDatabase(const std::string &path) {
    if (!looksLikeDatabase(path))
        return false;
    sqlite3 *raw = nullptr;
    // Read and write, like any opening: a journal left by a killed session is rolled back first.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb db(raw);
    if (rc != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(raw, kOpenBusyMilliseconds);
    return formatVersionOf(raw, path) >= 0;
}

bool Store::looksLikeDatabase(const std::string &path) {
    // Only a regular file can be one; opening anything else must not wait for a writer.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    char head[16] = {};
    bool database = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) &&
                    std::memcmp(head, "SQLite format 3", 16) == 0;
    ::close(fd);
    return database;
}

void Store::writeSchema(sqlite3 *db) {
    execute(db, "CREATE TABLE format(name TEXT NOT NULL, version INTEGER NOT NULL);"
                "CREATE TABLE info(key TEXT PRIMARY KEY, value);"
                "CREATE TABLE segments(id INTEGER PRIMARY KEY, start_ea INTEGER NOT NULL,"
                " end_ea INTEGER NOT NULL, name TEXT NOT NULL, class TEXT NOT NULL, type INTEGER NOT NULL,"
                " stored INTEGER NOT NULL);"
                "CREATE TABLE chunks(segment INTEGER NOT NULL, kind INTEGER NOT NULL, n INTEGER NOT NULL,"
                " data BLOB NOT NULL, PRIMARY KEY(segment, kind, n));"
                "CREATE TABLE comment_blocks(first_ea INTEGER PRIMARY KEY, data BLOB NOT NULL);"
                "CREATE TABLE name_blocks(first_ea INTEGER PRIMARY KEY, data BLOB NOT NULL);"
                "CREATE TABLE names(ea INTEGER PRIMARY KEY, name TEXT NOT NULL);");
    writeAnalysisSchema(db);
    Statement(db, "INSERT INTO format VALUES(?, ?)").bind(1, formatName).bind(2, kFormatVersion).run();
}

void Store::writeAnalysisSchema(sqlite3 *db) {
    // Packed by reference_blocks: a block holds every reference to the targets from first_to on.
    execute(
        db,
        "CREATE TABLE IF NOT EXISTS xref_blocks(first_to INTEGER PRIMARY KEY, data BLOB NOT NULL);"
        "CREATE TABLE IF NOT EXISTS function_blocks(first_start INTEGER PRIMARY KEY, data BLOB NOT NULL);");
}

void Store::writeSegments(sqlite3 *db, const Database &source, WriteBehind &behind) {
    Statement info(db, "INSERT INTO info VALUES(?, ?)");
    info.bind(1, "arch").bind(2, int64_t(source.arch())).run();
    info.bind(1, "analyse").bind(2, int64_t(source.wantsAnalysis())).run();
    if (source.entry())
        info.bind(1, "entry").bind(2, int64_t(*source.entry())).run();
    Statement seg(db, "INSERT INTO segments VALUES(?, ?, ?, ?, ?, ?, ?)");
    for (size_t i = 0; i < source.segmentCount(); ++i) {
        const Segment &s = source.segment(i);
        seg.bind(1, int64_t(i)).bind(2, int64_t(s.seg.start_ea)).bind(3, int64_t(s.seg.end_ea));
        seg.bind(4, s.name).bind(5, s.cls).bind(6, s.seg.type).bind(7, int64_t(s.bytes.stored())).run();
        writeChunks(
            db, i, BytesChunk, s.bytes.stored(),
            [&](uint64_t at, uint8_t *out, size_t n) { s.bytes.read(at, out, n); }, &behind);
        writeFlags(db, i, s.flags.packed());
    }
    // Both kinds in one address order, the regular comment first.
    CommentBlockInsert comments(db);
    forEachInBlockOrder(
        source.comments(false), source.comments(true),
        [&](ea_t ea, bool repeatable, std::string_view text) { comments.add(ea, repeatable, text); });
    comments.finish();
    writeNames(db, source);
}

std::optional<DatabaseLock> Store::create(const std::string &path, const Database &source, bool analysed,
                                          bool replace) {
    // Built beside the target, locked from its first byte, and then published under the target's
    // name: a crash never leaves half a database, and of hosts building the same one at once
    // only one gets that far.
    std::string temp = path + ".new";
    DatabaseLock lock = DatabaseLock::newFile(temp, path);
    try {
        // Only this thread uses the connection: SQLite need not lock it at each call.
        SqliteDb db = openFile(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
        // Large pages: a chunk of bytes is a few page reads when it is read back.
        execute(db.get(), "PRAGMA page_size = 65536");
        execute(db.get(), "BEGIN");
        writeSchema(db.get());
        WriteBehind behind(temp);
        writeSegments(db.get(), source, behind);
        Statement(db.get(), "INSERT INTO info VALUES('analysed', ?)").bind(1, int64_t(analysed)).run();
        execute(db.get(), "COMMIT");
        db.reset();
        if (replace) {
            // A journal left by a killed session belongs to the file being replaced, not to this one.
            std::remove((path + "-journal").c_str());
            if (std::rename(temp.c_str(), path.c_str()) != 0)
                throw StoreError(std::strerror(errno));
        } else {
            // Never over a file that appeared meanwhile: the host that made it has it.
            int published = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
            bool linked = published != 0 && (errno == EINVAL || errno == ENOSYS); // no such rename here
            if (linked)
                published = ::link(temp.c_str(), path.c_str());
            if (published != 0) {
                int error = errno;
                removeFileSet(temp);
                if (error == EEXIST)
                    return std::nullopt;
                throw StoreError(std::strerror(error));
            }
            // After a link the temporary name is still this file's; after the rename it is free,
            // and another host may already build under it.
            if (linked)
                std::remove(temp.c_str());
            std::remove((path + "-journal").c_str());
        }
    } catch (const StoreError &e) {
        removeFileSet(temp);
        throw StoreError("cannot write the database " + path + ": " + e.what());
    } catch (...) {
        removeFileSet(temp);
        throw;
    }
    return lock;
}

Store::Store(const std::string &path) : Store(path, DatabaseLock(path), OpenCheck::Pages) {}

Store::Store(const std::string &path, DatabaseLock lock, OpenCheck check)
    : path_(path), lock_(std::move(lock)), db_(openFile(path, SQLITE_OPEN_READWRITE)),
      connectionLock_(std::make_shared<std::mutex>()),
      reader_(std::make_shared<ChunkReader>(db_.get(), connectionLock_, path)) {
    // Another program's transaction gets a moment to end before the file is called locked.
    sqlite3_busy_timeout(db_.get(), kOpenBusyMilliseconds);
    int64_t version = formatVersionOf(db_.get(), path);
    if (version < 0)
        throw StoreError(path + " is not a Quarry database");
    if (version != kFormatVersion && version != kRowCommentsVersion)
        throw StoreError(path + " is a database of format version " + std::to_string(version) +
                         "; this host reads version " + std::to_string(kFormatVersion));
    // SQLite opens a file it may not write read-only, and says so only at the first change.
    if (sqlite3_db_readonly(db_.get(), "main") == 1)
        throw StoreError("the database " + path + " is read-only; this host must be able to write it");
    if (check == OpenCheck::Pages)
        checkPages();
    unwritable_ = folderRefusal(path);
    // Where nothing can be saved the old rows are read as they are.
    if (version == kRowCommentsVersion && !unwritable_)
        convertRowComments();
    // Long byte reads run on read-only connections beside this one: a commit waits for them.
    sqlite3_busy_timeout(db_.get(), kBusyMilliseconds);
}

// Every page of the file once, before anything is read from it or written to it: a change
// made on top of a damaged page can spread the damage.
void Store::checkPages() const {
    std::string problem;
    try {
        Statement check(db_.get(), "PRAGMA quick_check(1)");
        if (check.step())
            problem = check.text(0);
    } catch (const StoreError &) {
        if (lastCallFoundItLocked(db_.get()))
            throwLocked(path_);
        problem = sqlite3_errmsg(db_.get());
    }
    if (problem == "ok")
        return;
    // The first line of SQLite's answer names the schema ("*** in database main ***").
    std::string said;
    size_t start = 0;
    for (size_t end = 0; start <= problem.size(); start = end + 1) {
        end = std::min(problem.find('\n', start), problem.size());
        std::string line = problem.substr(start, end - start);
        if (!line.empty() && line.compare(0, 3, "***") != 0)
            said += (said.empty() ? "" : "; ") + line;
    }
    damaged(said.empty() ? problem : said);
}

Store::~Store() {
    reader_->detach(); // segments may outlive the store by a moment
}

Result<StoredDatabase> Store::load(Names names) {
    return resultOf([this, names] { return read(names); });
}

StoredDatabase Store::read(Names names) {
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
        else if (key == "entry")
            out.image.entry = uint64_t(info.integer(1));
    }
    std::vector<ChunkReader::SegmentChunks> chunks;
    Statement segs(db_.get(),
                   "SELECT start_ea, end_ea, name, class, type, stored, id FROM segments ORDER BY id");
    Statement flags(db_.get(), "SELECT data FROM chunks WHERE segment = ? AND kind = ? ORDER BY n");
    for (int64_t id = 0; segs.step(); ++id) {
        LoadedSegment s;
        s.start = uint64_t(segs.integer(0));
        s.end = uint64_t(segs.integer(1));
        s.name = segs.text(2);
        s.cls = segs.text(3);
        s.type = uint8_t(segs.integer(4));
        uint64_t stored = uint64_t(segs.integer(5));
        checkSegmentRow(segs.integer(6), id, s, stored, out.image.segments);
        chunks.push_back(
            {s.name, s.start, stored, std::vector<int64_t>((stored + kChunkSize - 1) / kChunkSize), true});
        out.flags.emplace_back();
        flags.bind(1, id).bind(2, FlagsChunk);
        while (flags.step())
            flags.appendBlob(0, out.flags.back());
        flags.reset();
        out.image.segments.push_back(std::move(s));
    }
    // Only where each chunk of bytes is: they are read when asked for. length() of a blob
    // reads no more than its row's header.
    Statement rows(db_.get(), "SELECT segment, n, rowid, length(data) FROM chunks WHERE kind = ?");
    rows.bind(1, BytesChunk);
    while (rows.step()) {
        int64_t segment = rows.integer(0), n = rows.integer(1);
        if (segment < 0 || size_t(segment) >= chunks.size())
            continue;
        ChunkReader::SegmentChunks &c = chunks[size_t(segment)];
        if (n < 0 || size_t(n) >= c.rows.size())
            continue;
        c.rows[size_t(n)] = rows.integer(2);
        uint64_t length = uint64_t(rows.integer(3)),
                 expected = std::min<uint64_t>(kChunkSize, c.stored - uint64_t(n) * kChunkSize);
        if (length > expected)
            damaged("chunk " + std::to_string(n) + " of segment " + std::to_string(segment) + " holds " +
                    std::to_string(length) + " bytes, more than its " + std::to_string(expected));
        if (length < expected)
            c.complete = false;
    }
    reader_->index(std::move(chunks));
    readComments(out.image.comments);
    if (names == Names::Read)
        readNames(out);
    loadFunctions(out);
    out.image.format = "database";
    return out;
}

void Store::readComments(std::vector<LoadedComment> &out) {
    if (!hasTable(db_.get(), "comment_blocks")) {
        Statement rows(db_.get(), "SELECT ea, repeatable, text FROM comments");
        while (rows.step())
            out.push_back({uint64_t(rows.integer(0)), rows.integer(1) != 0, rows.text(2)});
        return;
    }
    Statement blocks(db_.get(), "SELECT first_ea, data FROM comment_blocks");
    std::vector<uint8_t> data;
    std::vector<BlockComment> found;
    while (blocks.step()) {
        uint64_t first = uint64_t(blocks.integer(0));
        data.clear();
        found.clear();
        blocks.appendBlob(1, data);
        if (commentBlockOf(first) != first || !unpackComments(first, data.data(), data.size(), found))
            damaged("the block of comments at " + hexAddress(first) + " cannot be read");
        for (const BlockComment &c : found)
            out.push_back({c.ea, c.repeatable, std::string(c.text)});
    }
}

// Once, when a database of the first format is opened: its comment rows become blocks.
void Store::convertRowComments() {
    sqlite3 *db = db_.get();
    try {
        execute(db, "BEGIN IMMEDIATE");
        execute(db, "CREATE TABLE comment_blocks(first_ea INTEGER PRIMARY KEY, data BLOB NOT NULL)");
        {
            // Signed order keeps each block's addresses together and in order.
            Statement rows(db, "SELECT ea, repeatable, text FROM comments ORDER BY ea, repeatable");
            CommentBlockInsert blocks(db);
            while (rows.step())
                blocks.add(uint64_t(rows.integer(0)), rows.integer(1) != 0, rows.text(2));
            blocks.finish();
        }
        execute(db, "DROP TABLE comments");
        Statement(db, "UPDATE format SET version = ?").bind(1, kFormatVersion).run();
        execute(db, "COMMIT");
    } catch (const StoreError &e) {
        bool locked = lastCallFoundItLocked(db);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (locked)
            throwLocked(path_);
        throw StoreError("cannot bring the database " + path_ + " to format version " +
                         std::to_string(kFormatVersion) + ": " + e.what());
    }
}

void Store::loadFunctions(StoredDatabase &out) {
    if (!hasTable(db_.get(), "xref_blocks")) {
        // Written before references were kept: the next analysis finds them.
        writeAnalysisSchema(db_.get());
        out.analysed = false;
        return;
    }
    readFunctions(out);
}

void Store::damaged(const std::string &what) const {
    throw StoreError(path_ + " is damaged: " + what);
}

// Segment rows come in id order 0, 1, ... and in address order, the order the database keeps
// them in: their bytes and flags are found by that id.
void Store::checkSegmentRow(int64_t rowId, int64_t id, const LoadedSegment &s, uint64_t stored,
                            const std::vector<LoadedSegment> &before) const {
    std::string which = "segment " + std::to_string(id);
    if (rowId != id)
        damaged(which + " has the id " + std::to_string(rowId));
    if (s.end < s.start || stored > s.end - s.start)
        damaged(which + " ends before its start or holds more bytes than it spans");
    if (!before.empty() &&
        (s.start < before.back().start || (s.start == before.back().start && s.end < before.back().end)))
        damaged(which + " lies before segment " + std::to_string(id - 1));
}

void Store::failTransaction() {
    for (CommentMap &pending : pendingComments_)
        pending.clear();
    if (!failure_)
        failure_ = lastCallFoundItLocked(db_.get()) ? std::string("locked by another program")
                                                    : std::string(sqlite3_errmsg(db_.get()));
    // SQLite may have rolled back already (a full disk does that); what is left goes now.
    if (!sqlite3_get_autocommit(db_.get()))
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// Takes the file's write lock: another program's gets a moment to end. Called under the
// connection lock.
bool Store::startWriting() {
    if (started_)
        return !failure_;
    started_ = true;
    if (unwritable_) {
        failure_ = *unwritable_;
        return false;
    }
    sqlite3_busy_timeout(db_.get(), kOpenBusyMilliseconds);
    int rc = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_.get(), kBusyMilliseconds);
    if (rc != SQLITE_OK)
        failTransaction();
    return !failure_;
}

template <typename Write> bool Store::change(Write write) {
    std::lock_guard<std::mutex> hold(*connectionLock_);
    if (open_ ? !startWriting() : (failure_ || unwritable_))
        return false; // the transaction is lost: nothing more may land outside it
    try {
        write();
        return true;
    } catch (const StoreError &) {
        failTransaction();
        return false;
    }
}

void Store::begin() {
    std::lock_guard<std::mutex> hold(*connectionLock_);
    if (open_)
        return;
    open_ = true;
    started_ = false;
}

Result<void> Store::claimWrites() {
    std::lock_guard<std::mutex> hold(*connectionLock_);
    if (!open_ || startWriting() || !failure_)
        return {};
    return Failure{*failure_};
}

Result<void> Store::commit() {
    std::lock_guard<std::mutex> hold(*connectionLock_);
    if (open_ && started_ && !failure_) {
        try {
            writeCommentEdits();
        } catch (const StoreError &) {
            failTransaction();
        }
        if (!failure_ && sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            failTransaction();
    }
    for (CommentMap &pending : pendingComments_)
        pending.clear();
    open_ = false;
    started_ = false;
    if (std::optional<std::string> failure = std::exchange(failure_, std::nullopt))
        return Failure{*failure};
    return {};
}

bool Store::setComment(ea_t ea, bool repeatable, std::string_view text) {
    return change([&] {
        pendingComments_[repeatable].set(ea, text);
        if (!open_)
            writeCommentEdits(); // outside a transaction each change is its own
    });
}

// Each block that the changes touch is read, given its changes and written back whole, or
// removed when no comment is left in it. Under the connection lock.
void Store::writeCommentEdits() {
    CommentMap regular = std::exchange(pendingComments_[0], {});
    CommentMap repeatable = std::exchange(pendingComments_[1], {});
    if (regular.empty() && repeatable.empty())
        return;
    if (!readCommentBlock_) {
        readCommentBlock_ =
            std::make_unique<Statement>(db_.get(), "SELECT data FROM comment_blocks WHERE first_ea = ?");
        replaceCommentBlock_ =
            std::make_unique<Statement>(db_.get(), "INSERT OR REPLACE INTO comment_blocks VALUES(?, ?)");
        deleteCommentBlock_ =
            std::make_unique<Statement>(db_.get(), "DELETE FROM comment_blocks WHERE first_ea = ?");
    }
    std::vector<uint8_t> data;
    std::vector<BlockComment> kept;
    size_t k = 0; // the next of kept to go to the packer
    CommentPacker packer;
    auto keepUntil = [&](ea_t ea, bool repeatable) {
        for (; k < kept.size() && (kept[k].ea != ea ? kept[k].ea < ea : kept[k].repeatable < repeatable); ++k)
            packer.add(kept[k].ea, kept[k].repeatable, kept[k].text.data(), kept[k].text.size());
    };
    bool inBlock = false;
    uint64_t block = 0;
    auto finishBlock = [&] {
        for (; k < kept.size(); ++k)
            packer.add(kept[k].ea, kept[k].repeatable, kept[k].text.data(), kept[k].text.size());
        Statement &write = packer.empty() ? *deleteCommentBlock_ : *replaceCommentBlock_;
        write.reset();
        write.bind(1, int64_t(block));
        if (!packer.empty())
            write.bindBlob(2, packer.data().data(), packer.data().size());
        write.run();
        packer.next();
    };
    auto startBlock = [&](uint64_t first) {
        block = first;
        inBlock = true;
        data.clear();
        kept.clear();
        k = 0;
        readCommentBlock_->reset(); // a failed step leaves it unreset
        readCommentBlock_->bind(1, int64_t(block));
        if (readCommentBlock_->step())
            readCommentBlock_->appendBlob(0, data);
        readCommentBlock_->reset();
        if (!unpackComments(block, data.data(), data.size(), kept)) {
            // The reason is ours: SQLite saw no fault.
            failure_ = "the block of comments at " + hexAddress(block) + " cannot be read";
            throw StoreError(*failure_);
        }
    };
    forEachInBlockOrder(regular, repeatable, [&](ea_t ea, bool rpt, std::string_view text) {
        if (!inBlock || commentBlockOf(ea) != block) {
            if (inBlock)
                finishBlock();
            startBlock(commentBlockOf(ea));
        }
        keepUntil(ea, rpt);
        if (k < kept.size() && kept[k].ea == ea && kept[k].repeatable == rpt)
            ++k; // changed
        if (!text.empty())
            packer.add(ea, rpt, text.data(), text.size());
    });
    if (inBlock)
        finishBlock();
}

bool Store::setName(ea_t ea, const std::string &name) {
    return change([&] {
        // Databases written before names were kept have no table for them.
        execute(db_.get(), "CREATE TABLE IF NOT EXISTS names(ea INTEGER PRIMARY KEY, name TEXT NOT NULL)");
        // Kept even when empty: the row overrides the name the file gave.
        Statement(db_.get(), "INSERT OR REPLACE INTO names VALUES(?, ?)")
            .bind(1, int64_t(ea))
            .bind(2, name)
            .run();
    });
}

bool Store::saveFlags(const Database &db, size_t segment) {
    return change([&] { writeFlags(db_.get(), segment, db.segment(segment).flags.packed()); });
}

bool Store::setAnalysed(bool done) {
    return change([&] {
        Statement(db_.get(), "INSERT OR REPLACE INTO info VALUES('analysed', ?)")
            .bind(1, int64_t(done))
            .run();
    });
}

bool Store::saveReferences(const std::vector<ReferenceBlock> &blocks) {
    return change([&] {
        execute(db_.get(), "DELETE FROM xref_blocks");
        Statement insert(db_.get(), "INSERT INTO xref_blocks VALUES(?, ?)");
        for (const ReferenceBlock &block : blocks)
            insert.bind(1, int64_t(block.firstTarget))
                .bindBlob(2, block.data.data(), block.data.size())
                .run();
    });
}

bool Store::saveFunctions(const FunctionMap &functions) {
    return change([&] { writeFunctions(db_.get(), functions); });
}

std::vector<Reference> Store::referencesTo(ea_t ea) const {
    std::vector<Reference> out;
    std::lock_guard<std::mutex> hold(*connectionLock_);
    try {
        Statement block(
            db_.get(),
            "SELECT first_to, data FROM xref_blocks WHERE first_to <= ? ORDER BY first_to DESC LIMIT 1");
        block.bind(1, int64_t(ea));
        if (block.step()) {
            std::vector<uint8_t> data;
            block.appendBlob(1, data);
            unpackReferencesTo(uint64_t(block.integer(0)), data.data(), data.size(), ea, out);
        }
    } catch (const StoreError &) {
        // A read that fails shows no references; the file's damage is said when it is written.
    }
    return out;
}

} // namespace host
