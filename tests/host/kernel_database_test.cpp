// The kernel's database: byte reads, items, and what the database file keeps.
#include "host/kernel/database.hpp"
#include "host/kernel/store.hpp"
#include "tests/host/loaded_segment.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace {

using host::Database;
using host::ItemClass;
using host::LoadedImage;

using kernel_tests::segment;

// Two segments given out of order, with a gap, a short byte image, and an empty segment
// sharing its address with the next one.
LoadedImage sample() {
    LoadedImage image;
    image.segments.push_back(segment("b", 0x2000, 0x2008, {1, 2, 3}));
    image.segments.push_back(segment("a", 0x1000, 0x1004, {0xA0, 0xA1, 0xA2, 0xA3}));
    image.segments.push_back(segment("empty", 0x2000, 0x2000));
    image.items.push_back({0x2001, 5, host::ItemKind::Code});
    image.comments.push_back({0x1000, true, "rpt"});
    image.comments.push_back({0x1000, false, "reg"});
    image.names = {{0x2001, "start"}, {0x1000, "table"}, {0x2001, "alias"}, {0x2004, "start"}};
    return image;
}

// Loaded means stored: a segment's bytes past its stored ones and the gaps between segments are
// not, and every run ends where that changes (or at the limit asked for).
TEST(Database, LoadedRunsEndWhereTheStoredBytesDo) {
    Database db(sample());
    struct Case {
        ea_t ea, maxea;
        bool loaded;
        ea_t runEnd;
    };
    const Case cases[] = {
        {0x1000, 0x3000, true, 0x1004},  {0x1002, 0x1003, true, 0x1003},  {0x1004, 0x3000, false, 0x2000},
        {0x2000, 0x3000, true, 0x2003},  {0x2003, 0x3000, false, 0x2008}, {0x2008, 0x3000, false, 0x3000},
        {0x0FFF, 0x3000, false, 0x1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ea);
        EXPECT_EQ(db.isLoaded(c.ea), c.loaded);
        EXPECT_EQ(db.loadedRunEnd(c.ea, c.maxea), c.runEnd);
    }
}

TEST(Database, SortsSegmentsAndFindsTheOneHoldingAnAddress) {
    Database db(sample());
    ASSERT_EQ(db.segmentCount(), 3u);
    EXPECT_EQ(db.segment(0).name, "a");
    EXPECT_EQ(db.segment(1).name, "empty");
    EXPECT_EQ(db.segment(2).name, "b");
    // Alternating lookups defeat the last-hit cache both ways.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(db.find(0x1003), 0);
        EXPECT_EQ(db.find(0x2000), 2);
        EXPECT_EQ(db.find(0x1004), -1);
        EXPECT_EQ(db.find(0x2008), -1);
        EXPECT_EQ(db.find(0), -1);
    }
}

TEST(Database, BulkReadsEqualByteReadsAcrossGapsAndShortImages) {
    Database db(sample());
    const ea_t from = 0xFFE, to = 0x200A;
    std::vector<uint8_t> bulk(to - from, 0xEE);
    db.read(bulk.data(), bulk.size(), from);
    for (ea_t ea = from; ea < to; ++ea)
        ASSERT_EQ(bulk[ea - from], db.byte(ea)) << std::hex << ea;
    EXPECT_EQ(db.byte(0x1002), 0xA2);
    EXPECT_EQ(db.byte(0x2002), 3);
    EXPECT_EQ(db.byte(0x2005), 0); // past the stored bytes
}

TEST(Database, ItemHeadsAndEnds) {
    Database db(sample());
    EXPECT_EQ(db.itemClass(0x2001), ItemClass::Code);
    EXPECT_EQ(db.itemClass(0x2005), ItemClass::Tail);
    EXPECT_EQ(db.itemClass(0x2006), ItemClass::Unknown);
    for (ea_t ea = 0x2001; ea < 0x2006; ++ea) {
        EXPECT_EQ(db.itemHead(ea), 0x2001u);
        EXPECT_EQ(db.itemEnd(ea), 0x2006u);
    }
    EXPECT_EQ(db.itemHead(0x2000), 0x2000u);
    EXPECT_EQ(db.itemEnd(0x2000), 0x2001u);
    EXPECT_EQ(db.itemHead(0x3000), BADADDR);
}

TEST(ItemFlags, LongItemsAcrossPackedBytes) {
    host::ItemFlags flags(4096);
    ASSERT_TRUE(flags.defineItem(3, 2000, ItemClass::Data));
    for (uint64_t at : {3u, 4u, 7u, 8u, 1000u, 2002u}) {
        EXPECT_EQ(flags.headOf(at), 3u) << at;
        EXPECT_EQ(flags.endOf(at), 2003u) << at;
    }
    EXPECT_FALSE(flags.defineItem(2002, 2, ItemClass::Code)); // overlaps the tail
    EXPECT_FALSE(flags.defineItem(4095, 2, ItemClass::Code)); // past the end
    EXPECT_TRUE(flags.defineItem(2003, 4, ItemClass::Code));
    EXPECT_EQ(flags.headOf(2006), 2003u);
}

// Items marked as a run, with the packed form grown first, are the items defined one by one:
// every length up to the longest instruction, at every place in a packed byte, up to the last byte.
TEST(ItemFlags, ARunMarkedAtOnceIsTheItemsDefinedOneByOne) {
    std::vector<std::pair<uint64_t, uint64_t>> items; // offset, length, with gaps between some
    uint64_t at = 1;
    for (uint64_t length = 1; length <= 15; ++length)
        for (unsigned gap = 0; gap < 4; ++gap) {
            items.emplace_back(at, length);
            at += length + (gap == 3 ? 2 : 0);
        }
    host::ItemFlags one(at), run(at);
    for (const auto &[offset, length] : items)
        ASSERT_TRUE(one.defineItem(offset, length, ItemClass::Code));
    run.growTo(at);
    for (const auto &[offset, length] : items)
        run.markUnexplored(offset, length, ItemClass::Code);
    EXPECT_EQ(run.packed(), one.packed());
    EXPECT_EQ(run.headOf(items.back().first + items.back().second - 1), items.back().first);
}

// A symbol table in hash order, over addresses far apart, some of them named twice: each address
// keeps the first name given for it, whatever order the table is in.
TEST(Database, ManyNamesInHashOrderKeepTheFirstNameOfEachAddress) {
    LoadedImage image;
    image.segments.push_back(segment("low", 0x1000, 0x40000));
    image.segments.push_back(segment("high", 0x7f0000000000, 0x7f0000040000));
    std::map<ea_t, std::string> expected;
    for (uint64_t n = 0; n < 20000; ++n) {
        uint64_t k = n * 7919 % 20000; // every number once, out of order
        uint64_t ea = (k % 2 ? 0x7f0000000000 : 0x1000) + k / 2 * 8;
        image.names.push_back({ea, "n" + std::to_string(k)});
        expected.emplace(ea_t(ea), "n" + std::to_string(k));
        if (k % 5 == 0)
            image.names.push_back({ea, "again" + std::to_string(k)});
    }
    Database db(std::move(image));
    ASSERT_EQ(db.names().size(), expected.size());
    auto want = expected.begin();
    for (const auto &[ea, name] : db.names()) {
        EXPECT_EQ(ea, want->first);
        EXPECT_EQ(name, want->second);
        ++want;
    }
}

TEST(Database, RefusesWhatCannotBeADatabase) {
    struct Case {
        const char *name;
        void (*spoil)(LoadedImage &);
        const char *says;
    } cases[] = {
        {"overlap", [](LoadedImage &i) { i.segments.push_back(segment("c", 0x1003, 0x1010)); }, "overlaps"},
        {"backwards", [](LoadedImage &i) { i.segments.push_back(segment("c", 0x5000, 0x4000)); }, "before"},
        {"item outside",
         [](LoadedImage &i) {
             i.items.push_back({0x9000, 1, host::ItemKind::Data});
         },
         "outside"},
        {"item over item",
         [](LoadedImage &i) {
             i.items.push_back({0x2000, 2, host::ItemKind::Data});
         },
         "overlaps"},
        {"item past end",
         [](LoadedImage &i) {
             i.items.push_back({0x1002, 4, host::ItemKind::Data});
         },
         "overlaps"},
        {"comment outside",
         [](LoadedImage &i) {
             i.comments.push_back({0x1004, true, "x"});
         },
         "outside"},
        {"name outside",
         [](LoadedImage &i) {
             i.names.push_back({0x1004, "gone"});
         },
         "name gone at 0x1004 lies outside"},
    };
    for (const Case &c : cases) {
        LoadedImage image = sample();
        c.spoil(image);
        try {
            Database db(std::move(image));
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const host::LoadError &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(Store, KeepsEverythingAndOnlyCommittedChanges) {
    std::string path = testing_support::makeTempDir() + "/db.qdb";
    Database original(sample());
    host::Store::create(path, original, true, false);
    {
        host::Store store(path);
        store.setComment(0x2002, true, "committed alone");
        store.begin();
        store.setComment(0x1000, true, ""); // would remove it
        store.setComment(0x2003, false, "never committed");
        // The store closes without a commit: SQLite rolls the transaction back.
    }
    host::Store store(path);
    host::Result<host::StoredDatabase> loaded = store.load();
    ASSERT_TRUE(loaded) << loaded.error();
    host::StoredDatabase &stored = *loaded;
    EXPECT_TRUE(stored.analysed);
    Database back(std::move(stored.image));
    for (size_t i = 0; i < back.segmentCount(); ++i) {
        back.segment(i).flags.setPacked(stored.flags[i]);
        back.segment(i).bytes = store.bytesOf(i);
        EXPECT_EQ(back.segment(i).name, original.segment(i).name);
        EXPECT_EQ(back.segment(i).bytes.stored(), original.segment(i).bytes.stored());
        EXPECT_EQ(back.segment(i).seg.end_ea, original.segment(i).seg.end_ea);
    }
    EXPECT_EQ(back.byte(0x2002), 3);
    EXPECT_EQ(back.itemHead(0x2004), 0x2001u);
    const host::CommentMap rpt{{0x1000, "rpt"}, {0x2002, "committed alone"}}, reg{{0x1000, "reg"}};
    EXPECT_EQ(back.comments(true), rpt);
    EXPECT_EQ(back.comments(false), reg);
    // One name per address, the first given; a name given twice keeps its first address.
    const host::NameMap names{{0x1000, "table"}, {0x2001, "start"}, {0x2004, "start"}};
    EXPECT_EQ(back.names(), names);
    EXPECT_EQ(original.names(), names) << "the same as loaded";
    EXPECT_EQ(back.addressOfName("start"), std::optional<ea_t>(0x2001));
    EXPECT_EQ(original.addressOfName("start"), std::optional<ea_t>(0x2001));
    EXPECT_EQ(back.addressOfName("alias"), std::nullopt);
    ASSERT_NE(back.nameAt(0x1000), nullptr);
    EXPECT_EQ(*back.nameAt(0x1000), "table");
    EXPECT_EQ(back.nameAt(0x1001), nullptr);
}

TEST(Store, OpensADatabaseWrittenBeforeNamesWereKept) {
    std::string path = testing_support::makeTempDir() + "/old.qdb";
    host::Store::create(path, Database(sample()), true, false);
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, "DROP TABLE names; DROP TABLE name_blocks", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    {
        host::Store store(path);
        Database back(std::move(store.load()->image));
        EXPECT_TRUE(back.names().empty());
        EXPECT_EQ(back.comments(false).size(), 1u);
        // A name given later makes the table it is kept in.
        store.begin();
        EXPECT_TRUE(store.setName(0x1000, "table"));
        EXPECT_TRUE(store.commit());
    }
    host::Store store(path);
    Database back(std::move(store.load()->image));
    EXPECT_EQ(back.addressOfName("table"), std::optional<ea_t>(0x1000));
}

// The first format kept a row for each comment; the first opening packs them into blocks, once.
TEST(Store, ConvertsADatabaseOfCommentRowsOnceAndLosesNone) {
    std::string path = testing_support::makeTempDir() + "/rows.qdb";
    LoadedImage image = sample();
    image.comments.clear();
    host::Store::create(path, Database(std::move(image)), true, false);
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "DROP TABLE comment_blocks;"
                           "CREATE TABLE comments(ea INTEGER NOT NULL, repeatable INTEGER NOT NULL,"
                           " text TEXT NOT NULL, PRIMARY KEY(ea, repeatable));"
                           "INSERT INTO comments VALUES(8197, 1, 'last'), (4096, 1, 'rpt'), (4096, 0, 'reg'),"
                           " (4099, 0, ''), (4099, 1, 'line one\nline two');"
                           "UPDATE format SET version = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const host::CommentMap rpt{{0x1000, "rpt"}, {0x1003, "line one\nline two"}, {0x2005, "last"}},
        reg{{0x1000, "reg"}};
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        host::Store store(path);
        host::Result<host::StoredDatabase> loaded = store.load();
        ASSERT_TRUE(loaded) << loaded.error();
        Database back(std::move(loaded->image));
        EXPECT_EQ(back.comments(true), rpt);
        EXPECT_EQ(back.comments(false), reg);
    }
    auto stored = [&](const char *query) {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(db, query, -1, &q, nullptr);
        int64_t value = sqlite3_step(q) == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
        sqlite3_finalize(q);
        sqlite3_close(db);
        return value;
    };
    EXPECT_EQ(stored("SELECT version FROM format"), 2);
    EXPECT_EQ(stored("SELECT count(*) FROM sqlite_master WHERE name = 'comments'"), 0);
    EXPECT_EQ(stored("SELECT count(*) FROM comment_blocks"), 2) << "one for each 4 KiB that has comments";
}

// A block of comments that cannot be read is said to be damaged; nothing is written over it.
TEST(Store, SaysWhichBlockOfCommentsIsDamaged) {
    struct Spoil {
        const char *sql;
        bool inBlock; // the block at 0x1000 is the damaged one
    };
    const Spoil spoils[] = {
        {"UPDATE comment_blocks SET data = substr(data, 1, length(data) - 1)", true}, // cut short
        {"UPDATE comment_blocks SET data = x'0203616263' || x'0003616263'", true},    // out of order
        {"UPDATE comment_blocks SET data = x'804003616263'", true},                   // past its 4 KiB
        {"UPDATE comment_blocks SET data = x'0200'", true},                           // an empty text
        {"UPDATE comment_blocks SET first_ea = 4097", false},                         // off a boundary
    };
    for (const Spoil &spoil : spoils) {
        SCOPED_TRACE(spoil.sql);
        std::string path = testing_support::makeTempDir() + "/spoiled.qdb";
        host::Store::create(path, Database(sample()), true, false);
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, spoil.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        host::Store store(path);
        host::Result<host::StoredDatabase> loaded = store.load();
        ASSERT_FALSE(loaded);
        EXPECT_NE(loaded.error().find("is damaged: the block of comments at 0x10"), std::string::npos)
            << loaded.error();
        if (!spoil.inBlock)
            continue;
        store.begin();
        EXPECT_TRUE(store.setComment(0x1001, true, "over the damage"));
        host::Result<void> saved = store.commit();
        ASSERT_FALSE(saved) << "a change in a damaged block is refused";
        EXPECT_NE(saved.error().find("the block of comments at 0x1000 cannot be read"), std::string::npos)
            << saved.error();
    }
}

// A name given by hand replaces the address's old one, which then names nothing; an empty name
// takes it away. The file keeps what was committed.
TEST(Store, KeepsNamesGivenAndTakenAway) {
    std::string path = testing_support::makeTempDir() + "/names.qdb";
    host::Store::create(path, Database(sample()), true, false);
    {
        host::Store store(path);
        Database db(std::move(store.load()->image));
        db.setName(0x1000, "sbox");
        db.setName(0x2001, "");
        EXPECT_EQ(db.addressOfName("table"), std::nullopt);
        EXPECT_EQ(db.addressOfName("sbox"), std::optional<ea_t>(0x1000));
        EXPECT_EQ(db.nameAt(0x2001), nullptr);
        EXPECT_EQ(db.addressOfName("start"), std::optional<ea_t>(0x2004)) << "the other address keeps it";
        store.begin();
        store.setName(0x1000, "sbox");
        store.setName(0x2001, "");
        EXPECT_TRUE(store.commit());
    }
    host::Store store(path);
    Database back(std::move(store.load()->image));
    const host::NameMap names{{0x1000, "sbox"}, {0x2004, "start"}};
    EXPECT_EQ(back.names(), names);
}

TEST(Store, RefusesFilesThatAreNotItsDatabases) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/text.qdb", "not a database at all, just some text");
    EXPECT_THROW(host::Store(dir + "/text.qdb"), host::StoreError);
    EXPECT_THROW(host::Store(dir + "/missing.qdb"), host::StoreError);
}

} // namespace
