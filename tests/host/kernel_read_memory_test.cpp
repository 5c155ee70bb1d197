// Memory that runs out while a long read is shared among threads: the program goes on, and what
// could not be read reads as 0 and is said. Allocation here goes through functions of the test's
// own, every form of them, so that one allocation of a chosen size can fail on any thread.
#include "tests/host/stored_bytes_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Allocations of exactly this many bytes fail while it is not 0.
std::atomic<size_t> failAllocationsOf{0};

void *allocate(size_t size) {
    if (size != 0 && size == failAllocationsOf.load(std::memory_order_relaxed))
        return nullptr;
    return std::malloc(size ? size : 1);
}

void *allocateOrThrow(size_t size) {
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}

} // namespace

void *operator new(size_t size) {
    return allocateOrThrow(size);
}
void *operator new[](size_t size) {
    return allocateOrThrow(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    return allocate(size);
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete[](void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void *p, size_t) noexcept {
    std::free(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    std::free(p);
}

namespace {

using namespace stored_bytes;

// A thread that shares a long read and finds no memory to say why a chunk failed: the chunks it
// was to read come out as 0, the user is told, and the other threads' chunks are all there.
TEST(StoredBytes, AReaderOutOfMemoryReadsItsChunksAsZerosAndSaysSo) {
    host::Database loaded(sample());
    std::vector<uint8_t> want(13 * MiB);
    loaded.read(want.data(), want.size(), 0x100000);
    std::string path = createDatabase(sample());
    OpenSession open(path);
    breakThirdChunksPageChain(path);
    std::vector<uint8_t> got(13 * MiB, 0xEE);
    // The reason SQLite gives for the broken chain, copied into a string of its own.
    failAllocationsOf = std::strlen(sqlite3_errstr(SQLITE_CORRUPT)) + 1;
    open.db().read(got.data(), got.size(), 0x100000);
    failAllocationsOf = 0;
    open.session.reportReadFailure();
    ASSERT_EQ(open.face.notices.size(), 1u);
    EXPECT_NE(open.face.notices[0].find("cannot be read from the database (out of memory)"),
              std::string::npos)
        << open.face.notices[0];
    // The chunks of the thread that read the third one: as the read splits them among its threads.
    size_t threads = std::min<size_t>(host::ChunkReader::sharedReadThreads(), 13), share = 0;
    while (13 * (share + 1) / threads <= 2)
        ++share;
    size_t from = 13 * share / threads * MiB, to = 13 * (share + 1) / threads * MiB;
    EXPECT_EQ(size_t(std::count(got.begin() + long(from), got.begin() + long(to), 0)), to - from);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + long(from), got.begin()));
    EXPECT_TRUE(std::equal(want.begin() + long(to), want.end(), got.begin() + long(to)));
}

} // namespace
