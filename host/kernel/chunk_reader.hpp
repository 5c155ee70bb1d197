// Segment bytes read from the database file's chunk rows when they are asked for, so that an open
// database keeps none of them in memory.
#pragma once

#include "host/kernel/sqlite_handle.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The bytes of a segment are kept in rows of this size.
constexpr size_t kChunkSize = size_t(1) << 20;
// A commit waits this long for a long read on the helper connections to end, and they for it.
constexpr int kBusyMilliseconds = 10000;
// How long opening a database or starting to change it waits for another program's lock.
constexpr int kOpenBusyMilliseconds = 3000;

class ChunkReader {
public:
    struct SegmentChunks {
        std::string name;
        uint64_t start = 0;
        uint64_t stored = 0;
        std::vector<int64_t> rows; // row id of each chunk, 0 when missing
        bool complete = true;      // false when a row is shorter than its chunk
    };

    // Reads through db under the store's lock of it, which it shares: the reader may outlive
    // the store by a moment.
    ChunkReader(sqlite3 *db, std::shared_ptr<std::mutex> connectionLock, std::string path);

    // Takes the chunk rows of the segments (in id order) from the file; missing or short rows
    // count as a failure and read as 0.
    void index(std::vector<SegmentChunks> segments);
    uint64_t stored(size_t segment) const { return segments_[segment].stored; }

    // Copies bytes [offset, offset + size) of a segment, all below its stored size, to out.
    void read(size_t segment, uint64_t offset, uint8_t *out, size_t size);
    uint8_t byte(size_t segment, uint64_t offset);

    // How many threads, each on a connection of its own, share a long read (1: it is not shared).
    static unsigned sharedReadThreads();

    // The connection is about to close: later reads give 0.
    void detach();

    // The first failure to read, once: a line for the user.
    std::optional<std::string> takeFailure();

private:
    struct Cached {
        size_t segment = SIZE_MAX;
        uint64_t chunk = 0;
        uint64_t used = 0;
        std::vector<uint8_t> bytes;
    };

    size_t chunkLength(size_t segment, uint64_t chunk) const;
    int64_t rowOf(size_t segment, uint64_t chunk) const;
    // Copies part of a chunk from its row; what cannot be read becomes 0. Called locked.
    void readRow(size_t segment, uint64_t chunk, size_t from, uint8_t *out, size_t size);
    // A long read shared among the helper connections; false when there are none to share it.
    bool readShared(size_t segment, uint64_t offset, uint8_t *out, size_t size);
    bool openHelpers();
    const Cached *cached(size_t segment, uint64_t chunk);
    const Cached &cache(size_t segment, uint64_t chunk);
    void fail(size_t segment, const std::string &reason);

    sqlite3 *db_;
    std::string path_;
    std::shared_ptr<std::mutex> lock_; // of db_
    std::vector<SegmentChunks> segments_;
    // Byte after byte reads stay a lookup: the last few chunks read in pieces.
    Cached cache_[4];
    uint64_t uses_ = 0;
    std::atomic<bool> failed_{false};
    // Read-only connections of their own for the threads of long reads, opened at the first one.
    // Taken before lock_ where both are held; a second long read meanwhile reads alone.
    std::mutex helpersLock_;
    std::vector<SqliteDb> helpers_;
    bool helpersFailed_ = false;
    std::optional<std::string> failure_;
};

} // namespace host
