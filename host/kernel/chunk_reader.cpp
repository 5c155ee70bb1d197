#include "host/kernel/chunk_reader.hpp"

#include "host/kernel/database.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace host {

namespace {

// Pieces at least this long go from the row straight into the caller's buffer; shorter ones
// (listing rows, byte after byte) fill the cache.
constexpr size_t kDirectRead = 64 * 1024;

struct BlobCloser {
    void operator()(sqlite3_blob *b) const { sqlite3_blob_close(b); }
};

} // namespace

ChunkReader::ChunkReader(sqlite3 *db, std::string path) : db_(db), path_(std::move(path)) {}

void ChunkReader::index(std::vector<SegmentChunks> segments) {
    std::lock_guard<std::mutex> hold(lock_);
    segments_ = std::move(segments);
    for (size_t i = 0; i < segments_.size(); ++i)
        if (!segments_[i].complete || std::count(segments_[i].rows.begin(), segments_[i].rows.end(), 0))
            fail(i, "a part of them is missing");
}

size_t ChunkReader::chunkLength(size_t segment, uint64_t chunk) const {
    return size_t(std::min<uint64_t>(kChunkSize, segments_[segment].stored - chunk * kChunkSize));
}

void ChunkReader::readRow(size_t segment, uint64_t chunk, size_t from, uint8_t *out, size_t size) {
    int64_t row = chunk < segments_[segment].rows.size() ? segments_[segment].rows[chunk] : 0;
    if (!db_ || row == 0) {
        std::memset(out, 0, size);
        return;
    }
    // Opened and closed within the lock: an open blob would hold a read transaction that
    // keeps the comments written outside a transaction from reaching the file.
    sqlite3_blob *raw = nullptr;
    int rc = sqlite3_blob_open(db_, "main", "chunks", "data", row, 0, &raw);
    std::unique_ptr<sqlite3_blob, BlobCloser> blob(raw);
    size_t have = 0;
    if (rc == SQLITE_OK) {
        size_t length = size_t(std::max(sqlite3_blob_bytes(raw), 0));
        have = from < length ? std::min(size, length - from) : 0;
        if (have)
            rc = sqlite3_blob_read(raw, out, int(have), int(from));
    }
    if (rc != SQLITE_OK) {
        have = 0;
        fail(segment, sqlite3_errmsg(db_));
    } else if (have < size) {
        fail(segment, "a part of them is missing");
    }
    std::memset(out + have, 0, size - have);
}

const ChunkReader::Cached *ChunkReader::cached(size_t segment, uint64_t chunk) {
    for (Cached &c : cache_)
        if (c.segment == segment && c.chunk == chunk) {
            c.used = ++uses_;
            return &c;
        }
    return nullptr;
}

const ChunkReader::Cached &ChunkReader::cache(size_t segment, uint64_t chunk) {
    if (const Cached *c = cached(segment, chunk))
        return *c;
    Cached &oldest = *std::min_element(std::begin(cache_), std::end(cache_),
                                       [](const Cached &a, const Cached &b) { return a.used < b.used; });
    oldest.segment = segment;
    oldest.chunk = chunk;
    oldest.used = ++uses_;
    oldest.bytes.resize(chunkLength(segment, chunk));
    readRow(segment, chunk, 0, oldest.bytes.data(), oldest.bytes.size());
    return oldest;
}

void ChunkReader::read(size_t segment, uint64_t offset, uint8_t *out, size_t size) {
    while (size > 0) {
        uint64_t chunk = offset / kChunkSize;
        size_t from = size_t(offset % kChunkSize);
        size_t piece = std::min(size, kChunkSize - from);
        {
            // Locked chunk by chunk: a long read lets the other thread in between.
            std::lock_guard<std::mutex> hold(lock_);
            if (const Cached *c = cached(segment, chunk))
                std::memcpy(out, c->bytes.data() + from, piece);
            else if (piece >= kDirectRead)
                readRow(segment, chunk, from, out, piece);
            else
                std::memcpy(out, cache(segment, chunk).bytes.data() + from, piece);
        }
        out += piece, offset += piece, size -= piece;
    }
}

uint8_t ChunkReader::byte(size_t segment, uint64_t offset) {
    std::lock_guard<std::mutex> hold(lock_);
    return cache(segment, offset / kChunkSize).bytes[size_t(offset % kChunkSize)];
}

void ChunkReader::detach() {
    std::lock_guard<std::mutex> hold(lock_);
    db_ = nullptr;
    for (Cached &c : cache_)
        c = Cached();
}

void ChunkReader::fail(size_t segment, const std::string &reason) {
    if (failed_.exchange(true))
        return; // said once
    const SegmentChunks &s = segments_[segment];
    failure_ = "quarry-host: " + path_ + ": the bytes of segment " + (s.name.empty() ? "(no name)" : s.name) +
               " at " + hexAddress(s.start) + " cannot be read from the database (" + reason +
               "); they read as 0";
}

std::optional<std::string> ChunkReader::takeFailure() {
    if (!failed_.load(std::memory_order_acquire))
        return std::nullopt;
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(failure_, std::nullopt);
}

} // namespace host
