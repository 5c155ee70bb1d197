#include "host/kernel/chunk_reader.hpp"

#include "host/analysis/parallel_tasks.hpp"
#include "host/kernel/database.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace host {

namespace {

// Pieces at least this long go from the row straight into the caller's buffer; shorter ones
// (listing rows, byte after byte) fill the cache.
constexpr size_t kDirectRead = 64 * 1024;
// Reads at least this long (a scan copies whole segments) are shared among a few threads, each
// on a read-only connection of its own: one thread copies from the file at a fraction of memory
// speed, and the destination's first touch costs as much again. On a virtual machine that hands
// freed memory back to its host, that first touch costs far more than the copy, and it gets
// faster with every thread that shares it (8 threads there fill fresh memory 1.6 times as fast
// as 4, and 5 to 10 times as fast as one).
constexpr size_t kSharedRead = 2 * kChunkSize;
constexpr unsigned kMaxHelpers = 8;

struct BlobCloser {
    void operator()(sqlite3_blob *b) const { sqlite3_blob_close(b); }
};

// Copies [from, from + size) of a row's blob to out, zeros where the row ends early. Returns why
// the read failed, or nothing.
std::string readBlob(sqlite3 *db, int64_t row, size_t from, uint8_t *out, size_t size) {
    sqlite3_blob *raw = nullptr;
    int rc = sqlite3_blob_open(db, "main", "chunks", "data", row, 0, &raw);
    std::unique_ptr<sqlite3_blob, BlobCloser> blob(raw);
    size_t have = 0;
    if (rc == SQLITE_OK) {
        size_t length = size_t(std::max(sqlite3_blob_bytes(raw), 0));
        have = from < length ? std::min(size, length - from) : 0;
        if (have)
            rc = sqlite3_blob_read(raw, out, int(have), int(from));
    }
    std::string failure;
    if (rc != SQLITE_OK) {
        have = 0;
        failure = sqlite3_errmsg(db);
    } else if (have < size) {
        failure = "a part of them is missing";
    }
    std::memset(out + have, 0, size - have);
    return failure;
}

} // namespace

ChunkReader::ChunkReader(sqlite3 *db, std::shared_ptr<std::mutex> connectionLock, std::string path)
    : db_(db), path_(std::move(path)), lock_(std::move(connectionLock)) {}

void ChunkReader::index(std::vector<SegmentChunks> segments) {
    std::lock_guard<std::mutex> hold(*lock_);
    segments_ = std::move(segments);
    for (size_t i = 0; i < segments_.size(); ++i)
        if (!segments_[i].complete || std::count(segments_[i].rows.begin(), segments_[i].rows.end(), 0))
            fail(i, "a part of them is missing");
}

size_t ChunkReader::chunkLength(size_t segment, uint64_t chunk) const {
    return size_t(std::min<uint64_t>(kChunkSize, segments_[segment].stored - chunk * kChunkSize));
}

int64_t ChunkReader::rowOf(size_t segment, uint64_t chunk) const {
    return chunk < segments_[segment].rows.size() ? segments_[segment].rows[chunk] : 0;
}

void ChunkReader::readRow(size_t segment, uint64_t chunk, size_t from, uint8_t *out, size_t size) {
    int64_t row = rowOf(segment, chunk);
    if (!db_ || row == 0) { // a missing row was reported when the file was opened
        std::memset(out, 0, size);
        return;
    }
    // Opened and closed within the lock: an open blob would hold a read transaction that
    // keeps the comments written outside a transaction from reaching the file.
    std::string failure = readBlob(db_, row, from, out, size);
    if (!failure.empty())
        fail(segment, failure);
}

unsigned ChunkReader::sharedReadThreads() {
    unsigned count = std::min(kMaxHelpers, std::thread::hardware_concurrency());
    return count < 2 ? 1 : count;
}

bool ChunkReader::openHelpers() {
    if (!helpers_.empty() || helpersFailed_)
        return !helpers_.empty();
    unsigned count = sharedReadThreads();
    helpersFailed_ = count < 2;
    for (unsigned i = 0; i < count && !helpersFailed_; ++i) {
        sqlite3 *raw = nullptr;
        int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        helpers_.emplace_back(raw);
        helpersFailed_ = rc != SQLITE_OK || sqlite3_busy_timeout(raw, kBusyMilliseconds) != SQLITE_OK;
    }
    if (helpersFailed_) // the long reads go through the one connection then
        helpers_.clear();
    return !helpers_.empty();
}

bool ChunkReader::readShared(size_t segment, uint64_t offset, uint8_t *out, size_t size) {
    std::unique_lock<std::mutex> shared(helpersLock_, std::try_to_lock);
    if (!shared.owns_lock() || !openHelpers())
        return false;
    uint64_t first = offset / kChunkSize;
    uint64_t chunks = (offset + size - 1) / kChunkSize - first + 1;
    size_t threads = size_t(std::min<uint64_t>(helpers_.size(), chunks));
    std::vector<std::string> failures(threads);
    std::atomic<bool> outOfMemory{false};
    // Helper n reads the n-th run of whole chunks on its own connection.
    auto work = [&](size_t n) {
        uint64_t begin = first + chunks * n / threads, end = first + chunks * (n + 1) / threads;
        try {
            for (uint64_t chunk = begin; chunk < end; ++chunk) {
                uint64_t from = std::max<uint64_t>(offset, chunk * kChunkSize);
                uint64_t to = std::min<uint64_t>(offset + size, (chunk + 1) * kChunkSize);
                uint8_t *into = out + (from - offset);
                int64_t row = rowOf(segment, chunk);
                if (row == 0) {
                    std::memset(into, 0, size_t(to - from));
                    continue;
                }
                std::string failure = readBlob(helpers_[n].get(), row, size_t(from - chunk * kChunkSize),
                                               into, size_t(to - from));
                if (failures[n].empty())
                    failures[n] = std::move(failure);
            }
        } catch (...) { // no memory for a reason: the helper's run reads as 0 and says why
            uint64_t from = std::max<uint64_t>(offset, begin * kChunkSize);
            uint64_t to = std::min<uint64_t>(offset + size, end * kChunkSize);
            std::memset(out + (from - offset), 0, size_t(to - from));
            outOfMemory = true;
        }
    };
    eachTask(threads, unsigned(threads), work);
    // Said only now that every blob is closed: a commit that waits for these readers may hold
    // the connection lock.
    if (outOfMemory)
        failures.assign(1, "out of memory");
    for (const std::string &failure : failures)
        if (!failure.empty()) {
            std::lock_guard<std::mutex> hold(*lock_);
            fail(segment, failure);
            break;
        }
    return true;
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
    if (size >= kSharedRead && readShared(segment, offset, out, size))
        return;
    while (size > 0) {
        uint64_t chunk = offset / kChunkSize;
        size_t from = size_t(offset % kChunkSize);
        size_t piece = std::min(size, kChunkSize - from);
        {
            // Locked chunk by chunk: a long read lets the other thread in between.
            std::lock_guard<std::mutex> hold(*lock_);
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
    std::lock_guard<std::mutex> hold(*lock_);
    return cache(segment, offset / kChunkSize).bytes[size_t(offset % kChunkSize)];
}

void ChunkReader::detach() {
    std::lock_guard<std::mutex> shared(helpersLock_);
    helpers_.clear();
    helpersFailed_ = true;
    std::lock_guard<std::mutex> hold(*lock_);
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
    std::lock_guard<std::mutex> hold(*lock_);
    return std::exchange(failure_, std::nullopt);
}

} // namespace host
