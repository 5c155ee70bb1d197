// Segment bytes of a database opened from its file: read from the file's chunks when asked for,
// equal to the bytes that were loaded, and damage said once without losing the rest.
#include "host/kernel/session.hpp"
#include "host/kernel/store.hpp"
#include "tests/host/loaded_segment.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>

// Allocations of exactly this many bytes fail while it is not 0, on any thread.
static std::atomic<size_t> failAllocationsOf{0};

void *operator new(size_t size) {
    if (size != 0 && size == failAllocationsOf.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
    std::free(p);
}
void operator delete(void *p, size_t) noexcept {
    std::free(p);
}

namespace {

using host::Database;
using host::LoadedImage;

constexpr uint64_t MiB = 1 << 20;
// Long enough that reading it whole is shared among the helper connections.
constexpr uint64_t kBigStored = 12 * MiB + 7;

std::vector<uint8_t> pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = uint8_t(seed >> 16);
    }
    return bytes;
}

using kernel_tests::segment;

// "big" holds twelve chunks and a piece, then bytes not in the file; a gap; "small" of a few
// bytes; an empty segment.
LoadedImage sample() {
    LoadedImage image;
    image.segments.push_back(segment("big", 0x100000, 0x100000 + 13 * MiB, pattern(kBigStored, 1)));
    image.segments.push_back(segment("small", 0x1600000, 0x1600010, pattern(9, 2)));
    image.segments.push_back(segment("empty", 0x1700000, 0x1700000, {}));
    image.comments.push_back({0x1600001, false, "kept"});
    return image;
}

std::string createDatabase(const LoadedImage &image) {
    std::string path = testing_support::makeTempDir() + "/db.qdb";
    host::Store::create(path, Database(LoadedImage(image)), false, false);
    return path;
}

struct OpenSession {
    testing_support::RecordingFace face;
    host::Session session{face};
    explicit OpenSession(const std::string &path) {
        host::OpenOptions options;
        options.input = path;
        if (host::Result<void> opened = session.open(options); !opened)
            throw std::runtime_error(opened.error());
    }
    Database &db() { return session.database(); }
};

TEST(StoredBytes, ReadBackEqualTheLoadedOnesInBulkAndByteByByte) {
    Database loaded(sample());
    OpenSession open(createDatabase(sample()));
    Database &db = open.db();
    ASSERT_EQ(db.segmentCount(), loaded.segmentCount());
    EXPECT_EQ(db.segment(0).bytes.stored(), kBigStored);

    // Whole range: both segments, the gap, the bytes past those stored.
    const ea_t from = 0xFFFF0, to = 0x1700010;
    std::vector<uint8_t> want(to - from), got(to - from, 0xEE);
    loaded.read(want.data(), want.size(), from);
    db.read(got.data(), got.size(), from);
    ASSERT_TRUE(want == got);
    auto everyByte = [](ea_t ea) {
        return ea < 0x100000 + 4 * MiB ||
               (ea + 64 >= 0x100000 + kBigStored && ea < 0x100000 + kBigStored + 64);
    };
    for (ea_t ea = from; ea < to; ea += everyByte(ea) ? 1 : 4093)
        ASSERT_EQ(db.byte(ea), want[ea - from]) << std::hex << ea;

    // Pieces that start and end inside chunks: short ones through the cache, long ones straight
    // from the file, the longest shared among the helper connections.
    struct Piece {
        uint64_t offset, size;
    } pieces[] = {{MiB - 3, 6},       {MiB - 70000, 140000}, {2 * MiB + 5, MiB}, {3 * MiB, 7},
                  {3 * MiB + 1, MiB}, {MiB + 5, 9 * MiB},    {0, 13 * MiB},      {17, 0}};
    for (const Piece &p : pieces) {
        std::vector<uint8_t> a(p.size), b(p.size, 0xEE);
        loaded.read(a.data(), a.size(), ea_t(0x100000 + p.offset));
        db.read(b.data(), b.size(), ea_t(0x100000 + p.offset));
        EXPECT_TRUE(a == b) << p.offset << "+" << p.size;
    }
    EXPECT_TRUE(open.face.notices.empty());
}

TEST(StoredBytes, ReadWhileTheAnalysisThreadRunsAndCommentsAreWritten) {
    LoadedImage image = sample();
    // Plenty of instructions (push rbp; mov rbp, rsp; pop rbp; ret) for the thread to go through.
    std::vector<uint8_t> code;
    for (int i = 0; i < 300000; ++i)
        code.insert(code.end(), {0x55, 0x48, 0x89, 0xE5, 0x5D, 0xC3});
    image.segments.push_back(segment("code", 0x1800000, 0x1800000 + code.size(), code));
    image.segments.back().type = SEG_CODE;
    image.arch = host::Arch::X86_64;
    image.analyse = true;
    Database loaded{LoadedImage(image)};
    std::string path = createDatabase(image);
    std::map<ea_t, std::string> written;
    {
        OpenSession open(path);
        host::Analysis &analysis = open.session.analysis();
        ASSERT_TRUE(analysis.pending());
        analysis.start();
        std::vector<uint8_t> want(64 * 1024), got(want.size());
        int rounds = 0;
        do {
            ea_t ea = ea_t(0x100000 + (uint64_t(rounds) * 977 * 1024) % (3 * MiB));
            loaded.read(want.data(), want.size(), ea);
            open.db().read(got.data(), got.size(), ea);
            ASSERT_TRUE(want == got) << std::hex << ea;
            ASSERT_EQ(open.db().byte(ea + 5), want[5]);
            ea_t at = ea_t(0x1600002 + rounds % 8);
            written[at] = "round " + std::to_string(rounds);
            open.session.store().begin();
            open.session.store().setComment(at, true, written[at]);
            open.session.store().commit();
            ++rounds;
        } while (!analysis.poll() || rounds < 20);
        EXPECT_EQ(open.db().itemHead(0x1800000 + 6 * 1000 + 2), ea_t(0x1800000 + 6 * 1000 + 1));
        EXPECT_TRUE(open.face.notices.empty());
    }
    host::Result<host::StoredDatabase> stored = host::Store(path).load();
    ASSERT_TRUE(stored) << stored.error();
    host::StoredDatabase &back = *stored;
    EXPECT_TRUE(back.analysed);
    std::map<ea_t, std::string> read;
    for (const host::LoadedComment &c : back.image.comments)
        if (c.repeatable)
            read[ea_t(c.ea)] = c.text;
    EXPECT_EQ(read, written);
}

void deleteThirdChunk(const std::string &path) {
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM chunks WHERE segment = 0 AND kind = 0 AND n = 2", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

void breakThirdChunksPageChain(const std::string &path) {
    // The page that holds these bytes of the third chunk gets a next page that is not there.
    std::string file = testing_support::readFile(path);
    std::vector<uint8_t> inside = pattern(kBigStored, 1);
    size_t at = file.find(std::string(inside.begin() + 2 * MiB + 300000, inside.begin() + 2 * MiB + 300064));
    ASSERT_NE(at, std::string::npos);
    size_t pageSize = size_t(uint8_t(file[16])) << 8 | uint8_t(file[17]);
    if (pageSize == 1) // how the file says 65536
        pageSize = 65536;
    file.replace(at / pageSize * pageSize, 4, "\xFF\xFF\xFF\x7F");
    testing_support::writeFile(path, file);
}

// Damage done to the file while it is open (opening checks every page first): the bytes of the
// damaged chunk read as 0 and are said once; the other bytes and the comments are all there.
TEST(StoredBytes, ADamagedChunkReadsAsZerosAndIsSaidOnce) {
    struct Case {
        const char *name;
        void (*spoil)(const std::string &path);
    } cases[] = {
        {"row gone", deleteThirdChunk},
        {"page chain broken", breakThirdChunksPageChain},
    };
    Database loaded(sample());
    std::vector<uint8_t> want(13 * MiB); // read whole: shared among the helper connections
    loaded.read(want.data(), want.size(), 0x100000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = createDatabase(sample());
        OpenSession open(path);
        c.spoil(path);
        std::vector<uint8_t> got(13 * MiB, 0xEE);
        for (int twice = 0; twice < 2; ++twice) {
            open.db().read(got.data(), got.size(), 0x100000);
            open.session.reportReadFailure();
        }
        ASSERT_EQ(open.face.notices.size(), 1u);
        EXPECT_NE(open.face.notices[0].find("the bytes of segment big at 0x100000 cannot be read"),
                  std::string::npos)
            << open.face.notices[0];
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + 2 * MiB, got.begin()));
        EXPECT_EQ(std::count(got.begin() + 2 * MiB, got.begin() + 3 * MiB, 0), long(MiB));
        EXPECT_TRUE(std::equal(want.begin() + 3 * MiB, want.end(), got.begin() + 3 * MiB));
        EXPECT_EQ(open.db().byte(0x100000 + 2 * MiB + 1), 0);
        EXPECT_EQ(open.db().byte(0x1600003), sample().segments[1].bytes[3]);
        EXPECT_EQ(open.db().comments(false).at(0x1600001), "kept");
    }
}

// A thread that shares a long read and finds no memory to say why a chunk failed: the chunks it
// was to read come out as 0, the user is told, and the other threads' chunks are all there.
TEST(StoredBytes, AReaderOutOfMemoryReadsItsChunksAsZerosAndSaysSo) {
    Database loaded(sample());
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
