// The database's comments against a std::map doing the same changes: in address order, in the
// middle of full runs, texts made longer and shorter, and runs emptied.
#include "host/kernel/comment_map.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using host::CommentMap;
using Model = std::map<ea_t, std::string>;

void expectSame(const CommentMap &map, const Model &model) {
    ASSERT_EQ(map.size(), model.size());
    ASSERT_EQ(map.empty(), model.empty());
    auto m = model.begin();
    for (CommentMap::Comment c : map) {
        ASSERT_EQ(c.ea, m->first);
        ASSERT_EQ(c.text, m->second) << std::hex << c.ea;
        ++m;
    }
}

TEST(CommentMap, DoesWhatAMapDoesForEveryOrderOfChanges) {
    struct Case {
        const char *name;
        ea_t span; // addresses drawn from [0, span)
        int changes;
        int eraseEvery; // one change in this many takes a text away
        bool inOrder;   // addresses rise, as a run's marks do
    };
    const Case cases[] = {
        {"a run's marks, in address order", 1u << 30, 5000, 0, true},
        {"anywhere, few addresses: texts replaced again and again", 300, 20000, 4, false},
        {"anywhere, many addresses: runs split", 1u << 20, 20000, 10, false},
        {"mostly taken away: runs emptied", 3000, 20000, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(7);
        CommentMap map;
        Model model;
        ea_t next = 0;
        for (int n = 0; n < c.changes; ++n) {
            ea_t ea = c.inOrder ? (next += 1 + random() % 64) : ea_t(random() % c.span);
            if (c.eraseEvery && random() % unsigned(c.eraseEvery) == 0) {
                map.erase(ea);
                model.erase(ea);
                continue;
            }
            // Lengths from 1 to 300, so that a text may grow past its old room or shrink in it.
            std::string text(1 + random() % 300, char('a' + n % 26));
            text += std::to_string(n);
            map.set(ea, text);
            model[ea] = text;
        }
        expectSame(map, model);
        ASSERT_FALSE(model.empty());
        for (ea_t probe : {ea_t(0), model.begin()->first, model.rbegin()->first, model.rbegin()->first + 1,
                           ea_t(c.span / 2), ea_t(BADADDR)}) {
            auto want = model.lower_bound(probe);
            auto got = map.lower_bound(probe);
            if (want == model.end()) {
                EXPECT_TRUE(got == map.end()) << std::hex << probe;
                EXPECT_EQ(map.count(probe), 0u);
                continue;
            }
            ASSERT_TRUE(got != map.end()) << std::hex << probe;
            EXPECT_EQ(got->ea, want->first);
            EXPECT_EQ(got->text, want->second);
            EXPECT_EQ(map.count(probe), model.count(probe));
        }
        CommentMap copy = map;
        EXPECT_EQ(copy, map);
        copy.set(model.begin()->first, "changed");
        EXPECT_NE(copy, map);
        expectSame(map, model); // the copy shares nothing
    }
}

TEST(CommentMap, KeepsATextGivenFromItselfAndSaysWhatItLacks) {
    CommentMap map{{0x10, "first"}, {0x20, "second text"}};
    map.set(0x10, map.at(0x20));           // longer: the old text moves as the room grows
    map.set(0x20, map.at(0x20).substr(7)); // shorter: overlaps where it goes
    EXPECT_EQ(map, (CommentMap{{0x10, "second text"}, {0x20, "text"}}));
    EXPECT_THROW(map.at(0x30), std::out_of_range);
    EXPECT_TRUE(map.find(0x15) == map.end());
    map.erase(0x15); // none there
    map.erase(0x10);
    map.erase(0x20);
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.begin() == map.end());
    map.set(0x5, "");
    EXPECT_EQ(map.count(0x5), 1u) << "an empty text is one (a removal, in a list of changes)";
}

} // namespace
