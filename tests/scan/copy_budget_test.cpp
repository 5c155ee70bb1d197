// The copy budget: how many bytes of copies a scan may keep, and when the next one may be made.
#include "scan/copy_budget.hpp"

#include <gtest/gtest.h>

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

TEST(CopyBudget, AdmitsWhatFitsBesideTheCopiesAliveAndAnyCopyAlone) {
    CopyBudget budget;
    budget.setLimit(100 * MB);
    EXPECT_TRUE(budget.admits(500 * MB)); // nothing alive: larger than the budget, alone
    budget.take(500 * MB);
    EXPECT_FALSE(budget.admits(1));
    budget.giveBack(500 * MB);
    budget.take(60 * MB);
    EXPECT_TRUE(budget.admits(40 * MB));
    EXPECT_FALSE(budget.admits(41 * MB));
    EXPECT_FALSE(budget.waitForRoom(41 * MB, 1));
    budget.giveBack(60 * MB);
    EXPECT_TRUE(budget.waitForRoom(41 * MB, 1));
}

} // namespace
