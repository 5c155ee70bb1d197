// The database file keeps exactly the last text of every comment, however many changes a run
// makes through the same store.
#include "host/kernel/database.hpp"
#include "host/kernel/store.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

namespace {

TEST(CommentStore, ManyChangesInAndOutOfTransactionsKeepTheLastText) {
    host::LoadedImage image;
    host::LoadedSegment segment;
    segment.start = 0x1000;
    segment.end = 0x2000;
    segment.type = SEG_DATA;
    image.segments.push_back(segment);
    std::string path = testing_support::makeTempDir() + "/db.qdb";
    host::Store::create(path, host::Database(std::move(image)), false, false);

    host::CommentMap expected, expectedRegular;
    {
        // The store lives in this scope only, so it is closed before the file is opened again for
        // the comparison.
        host::Store store(path);
        store.begin();
        for (ea_t ea = 0x1000; ea < 0x1300; ++ea)
            store.setComment(ea, true, "first " + std::to_string(ea));
        // Rewrites the even offsets; the next loop empties every third one. So 0x1002 ends as
        // "second 4098", and 0x1006 ends without a comment.
        for (ea_t ea = 0x1000; ea < 0x1300; ea += 2)
            store.setComment(ea, true, "second " + std::to_string(ea));
        for (ea_t ea = 0x1000; ea < 0x1300; ea += 3)
            store.setComment(ea, true, "");
        // Backwards, beside the repeatable ones at the same addresses.
        for (ea_t ea = 0x12FD; ea >= 0x1000; ea -= 5)
            store.setComment(ea, false, "regular " + std::to_string(ea));
        store.commit();
        // Outside a transaction each change is its own.
        store.setComment(0x1003, true, "back again");
        // Removes the repeatable "first 4097" while the next line adds a regular comment at the
        // same address: neither change may touch the other kind.
        store.setComment(0x1001, true, "");
        store.setComment(0x1001, false, "regular");
    }
    for (ea_t ea = 0x1000; ea < 0x1300; ++ea) {
        if ((ea - 0x1000) % 3 == 0)
            continue;
        expected.set(ea, ((ea - 0x1000) % 2 == 0 ? "second " : "first ") + std::to_string(ea));
    }
    // Repeats the changes made after the commit. 0x1003, at offset 3, was emptied in the
    // transaction and must come back.
    expected.set(0x1003, "back again");
    expected.erase(0x1001);
    // Reaches the addresses of the backward loop above, since 0x12FD is 0x1000 + 153 * 5.
    for (ea_t ea = 0x1000; ea < 0x1300; ea += 5)
        expectedRegular.set(ea, "regular " + std::to_string(ea));
    expectedRegular.set(0x1001, "regular");

    host::Result<host::StoredDatabase> stored = host::Store(path).load();
    ASSERT_TRUE(stored) << stored.error();
    host::Database back(std::move(stored->image));
    EXPECT_EQ(back.comments(true), expected);
    EXPECT_EQ(back.comments(false), expectedRegular);
}

} // namespace
