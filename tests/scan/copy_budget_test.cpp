// The copy budget: how many bytes of copies a scan may keep, when the next one may be made, and
// the memory it hands from one copy to the next.
#include "scan/copy_budget.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t MB = uint64_t(1) << 20;

TEST(CopyBudget, IsTheCopiesInFlightOrAShareOfTheFreeMemoryWhicheverIsLarger) {
    struct Case {
        uint32_t threads;
        uint64_t average, available, expected;
    } cases[] = {
        {8, 64 * MB, 3200 * MB, 576 * MB},  // a copy per thread and one waiting
        {1, 1 * MB, 3200 * MB, 100 * MB},   // small segments: the share of the free memory
        {8, UINT64_MAX / 4, 0, UINT64_MAX}, // no overflow
    };
    for (const Case &c : cases)
        EXPECT_EQ(copyBudgetBytes(c.threads, c.average, c.available), c.expected) << c.threads;
}

TEST(CopyBudget, AdmitsWhatFitsBesideTheCopiesInUseAndAnyCopyAlone) {
    CopyBudget budget;
    budget.setLimit(100 * MB);
    EXPECT_TRUE(budget.admits(500 * MB)); // nothing in use: larger than the budget, alone
    SegmentCopy large = budget.take(500 * MB);
    EXPECT_FALSE(budget.admits(1));
    budget.giveBack(large);
    EXPECT_TRUE(budget.admits(40 * MB)); // memory given back counts as free
    SegmentCopy some = budget.take(60 * MB);
    EXPECT_LE(budget.heldBytes(), 100 * MB) << "the large one is freed for it";
    EXPECT_TRUE(budget.admits(40 * MB));
    EXPECT_FALSE(budget.admits(41 * MB));
    EXPECT_FALSE(budget.waitForRoom(41 * MB, 1));
    budget.giveBack(some);
    EXPECT_TRUE(budget.waitForRoom(41 * MB, 1));
}

// The count is of copies mapped on their own: heap-sized ones pass beside them, and hold no slot a
// large copy then waits for.
TEST(CopyBudget, AdmitsNoMoreLargeCopiesThanItsCountAtOnce) {
    const uint64_t large = CopyBuffer::MAPPED, small = CopyBuffer::MAPPED - 1;
    CopyBudget budget;
    budget.setLimit(UINT64_MAX, 2);
    SegmentCopy first = budget.take(large), tiny = budget.take(small), second = budget.take(4 * MB);
    EXPECT_FALSE(budget.admits(large));
    EXPECT_TRUE(budget.admits(small));
    SegmentCopy more = budget.take(small);
    budget.giveBack(tiny);
    budget.giveBack(more);
    EXPECT_FALSE(budget.admits(large)) << "small copies given back free no slot";
    budget.giveBack(first);
    EXPECT_TRUE(budget.admits(large));
}

TEST(CopyBudget, ReusesTheSmallestFittingMemoryAndGrowsTheLargestOtherwise) {
    CopyBudget budget;
    // Sizes that are no whole number of pages: their mappings must still grow.
    SegmentCopy small = budget.take(3 * MB), large = budget.take(5 * MB + 1000);
    const uchar *smallBytes = small.data();
    budget.giveBack(small);
    budget.giveBack(large);
    SegmentCopy again = budget.take(2 * MB);
    EXPECT_EQ(again.data(), smallBytes);
    EXPECT_EQ(again.size(), 2 * MB);
    budget.giveBack(again);
    SegmentCopy grown = budget.take(12 * MB);
    EXPECT_EQ(grown.size(), 12 * MB);
    EXPECT_EQ(budget.heldBytes(), 15 * MB) << "the 5 MB grew to 12 MB";
    std::memset(grown.data(), 1, grown.size()); // all of it is usable
}

// Once the walk takes no more copies, the memory waiting to be reused goes, and so does each
// copy's memory as it is given back; the counts still let a late copy in.
TEST(CopyBudget, FreesWhatItHoldsOnceTheWalkTakesNoMore) {
    CopyBudget budget;
    budget.setLimit(UINT64_MAX, 2);
    SegmentCopy first = budget.take(4 * MB), second = budget.take(3 * MB);
    budget.giveBack(first);
    EXPECT_EQ(budget.heldBytes(), 7 * MB);
    budget.stopTaking();
    EXPECT_EQ(budget.heldBytes(), 3 * MB) << "the idle copy is freed";
    budget.giveBack(second);
    EXPECT_EQ(budget.heldBytes(), 0u);
    EXPECT_TRUE(budget.admits(4 * MB));
}

// Memory that held an earlier copy reads as 0 where it is zeroed, whether it is filled (short
// runs) or handed back to the system (long ones); around the range the bytes stay.
TEST(CopyBuffer, ZeroedRangesOfReusedMemoryReadAsZero) {
    struct Case {
        size_t from, to;
    } cases[] = {{100, 5000}, {1, 8 * MB - 1}, {4097, 6 * MB + 3}};
    for (const Case &c : cases) {
        CopyBuffer buffer(8 * MB);
        std::memset(buffer.data(), 0xAA, buffer.capacity());
        buffer.markWritten(buffer.capacity());
        buffer.zero(c.from, c.to);
        const uchar *b = buffer.data();
        EXPECT_EQ(b[c.from - 1], 0xAA) << c.from;
        EXPECT_TRUE(std::all_of(b + c.from, b + c.to, [](uchar v) { return v == 0; })) << c.from;
        EXPECT_EQ(b[c.to], 0xAA) << c.to;
    }
}

} // namespace
