// The database file: one SQLite file that holds everything the in-memory database does.
#pragma once

#include "host/analysis/references.hpp"
#include "host/kernel/chunk_reader.hpp"
#include "host/kernel/database.hpp"
#include "host/kernel/database_lock.hpp"
#include "host/kernel/reference_blocks.hpp"
#include "host/kernel/result.hpp"
#include "host/kernel/sqlite_handle.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class WriteBehind;

struct StoredDatabase {
    LoadedImage image;                       // segments and comments; the bytes stay in the file
    std::vector<std::vector<uint8_t>> flags; // packed item flags, one per segment
    bool analysed = false;
    FunctionMap functions;
    // A line for each damaged block of names or functions, whose entries were left out.
    std::vector<std::string> damage;
};

class Store {
public:
    // Writes a new file at path holding db, replacing a database there when replace is set; the
    // file appears whole or not at all, and locked by this host. Nothing when the file appeared
    // meanwhile (another host made it: opening it tells).
    static std::optional<DatabaseLock> create(const std::string &path, const Database &db, bool analysed,
                                              bool replace);
    // True when the file starts like an SQLite database.
    static bool looksLikeDatabase(const std::string &path);
    // True when it is one of ours (of any format version).
    static bool isQuarryDatabase(const std::string &path);

    enum class OpenCheck { Pages, None };
    // Opens an existing file (StoreError when it is no database of ours, locked or damaged).
    explicit Store(const std::string &path);
    // Opens the file that lock holds; OpenCheck::None for one this host has just written.
    Store(const std::string &path, DatabaseLock lock, OpenCheck check);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The stored database, or why it cannot be read (a damaged file). Names::Known leaves its
    // names out, for a caller that has just written them.
    enum class Names { Read, Known };
    Result<StoredDatabase> load(Names names = Names::Read);
    // The bytes of a segment of the loaded database, read from the file when asked for.
    SegmentBytes bytesOf(size_t segment) const { return SegmentBytes(reader_, segment); }
    // The first byte read that failed since the last call, as a line for the user.
    std::optional<std::string> takeReadFailure() { return reader_->takeFailure(); }

    // Changes between begin and commit reach the file together or not at all. A change that
    // fails (disk full, read-only, locked, I/O) rolls the transaction back at once; later changes
    // are refused until commit, which gives the reason. None of these throw.
    void begin();
    // Takes the file's write lock for the transaction now, rather than at its first change; fails
    // with why no change can be saved (locked by another program, a folder that takes no journal).
    Result<void> claimWrites();
    // Why no change can be saved in the file at all, or nothing.
    const std::optional<std::string> &unwritable() const { return unwritable_; }
    // Fails with the reason when the changes since begin were not saved.
    Result<void> commit();
    bool inTransaction() const { return open_; }

    // False when the change was refused or failed. In a transaction the comments reach the file
    // at its commit, block by block.
    bool setComment(ea_t ea, bool repeatable, std::string_view text);
    // An empty name removes the address's name.
    bool setName(ea_t ea, const std::string &name);
    bool saveFlags(const Database &db, size_t segment);
    bool setAnalysed(bool done);
    // The analysis' references (packed by packReferences) and functions, in place of those kept.
    bool saveReferences(const std::vector<ReferenceBlock> &blocks);
    bool saveFunctions(const FunctionMap &functions);

    // Every reference to ea, by the address it comes from.
    std::vector<Reference> referencesTo(ea_t ea) const;

private:
    StoredDatabase read(Names names);
    static void writeSchema(sqlite3 *db);
    // The tables of the analysis' references and functions, which older databases lack.
    static void writeAnalysisSchema(sqlite3 *db);
    static void writeSegments(sqlite3 *db, const Database &source, WriteBehind &behind);
    // The file's names and the analysis' functions, packed in blocks (store_blocks.cpp).
    static void writeNames(sqlite3 *db, const Database &source);
    static void writeFunctions(sqlite3 *db, const FunctionMap &functions);
    void readNames(StoredDatabase &out);
    void readFunctions(StoredDatabase &out);

    void readComments(std::vector<LoadedComment> &out);
    void convertRowComments();
    void writeCommentEdits();
    void loadFunctions(StoredDatabase &out);
    [[noreturn]] void damaged(const std::string &what) const;
    void checkPages() const;
    bool startWriting();
    void checkSegmentRow(int64_t rowId, int64_t id, const LoadedSegment &s, uint64_t stored,
                         const std::vector<LoadedSegment> &before) const;
    // Runs write under the connection lock unless the transaction has failed already.
    template <typename Write> bool change(Write write);
    void failTransaction();

    std::string path_;
    DatabaseLock lock_;
    SqliteDb db_;
    // The user-interface thread writes on db_ while the analysis and scan threads read segment
    // bytes through it: every use of it holds this lock. Long reads go to read-only helper
    // connections of the reader's own instead, which a commit waits for (busy timeout).
    std::shared_ptr<std::mutex> connectionLock_;
    std::shared_ptr<ChunkReader> reader_;
    bool open_ = false;
    bool started_ = false;                  // the transaction holds the write lock
    std::optional<std::string> unwritable_; // why nothing can be saved
    std::optional<std::string> failure_;    // of the current transaction
    // The last text given in the transaction for each comment changed, "" for one removed; the
    // regular comments, then the repeatable ones.
    CommentMap pendingComments_[2];
    // Prepared once: each commit of a run rewrites many blocks.
    std::unique_ptr<Statement> readCommentBlock_, replaceCommentBlock_, deleteCommentBlock_;
};

} // namespace host
