// Segment bytes of a database opened from its file: read from the file's chunks when asked for,
// equal to the bytes that were loaded, and damage said once without losing the rest.
#include "tests/host/stored_bytes_fixture.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace stored_bytes;
using host::Database;
using host::LoadedImage;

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

} // namespace
