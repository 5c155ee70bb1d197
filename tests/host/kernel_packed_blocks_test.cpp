// The file's names and the analysis' functions as the database packs them in blocks by address:
// every entry reads back, a damaged block costs only its own entries and says so, and a database
// written with a row for each name and function still opens with nothing lost.
#include "host/kernel/function_blocks.hpp"
#include "host/kernel/name_blocks.hpp"
#include "host/kernel/session.hpp"
#include "host/kernel/store.hpp"
#include "tests/host/loaded_segment.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/recording_face.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using host::Database;
using host::Function;
using host::FunctionMap;
using host::LoadedName;
using host::PackedBlock;

// Entry n lies at kBase + 4 * n, so the last of the 20000 is at 0x41387C, inside the segment that
// ends at 0x413880. The two packers, the row test and the expected values all rely on this
// spacing.
constexpr uint64_t kBase = 0x400000;
constexpr int kCount = 20000; // names and functions: a few blocks of each

// The name depends on n alone, so a test can work out what a lost or restored entry was called. No
// name holds a quote, which lets the row test put names straight into SQL literals.
std::string nameOf(int n) {
    // Some longer than a small string, and one far longer than a byte of length says.
    return n == 7  ? std::string(300, 'x')
           : n % 3 ? "f" + std::to_string(n)
                   : "a_rather_long_name_" + std::to_string(n);
}

// Names are added in rising address order. The read-back test compares by index and the damage
// test takes the first and last names as its landmarks, so both depend on this order.
host::LoadedImage image() {
    host::LoadedImage image;
    image.segments.push_back(kernel_tests::segment(".text", kBase, kBase + 4 * kCount));
    for (int n = 0; n < kCount; ++n)
        image.names.push_back({kBase + 4 * uint64_t(n), nameOf(n)});
    return image;
}

// Lengths run from 1 to 3 bytes, so functions 4 bytes apart never touch. Function 1 at 0x400004
// gets the slot 0x3FF004, function 2 at 0x400008 gets 0x500008, and function 3 gets BADADDR,
// meaning no slot. Distances of both signs must therefore survive packing.
FunctionMap functions() {
    FunctionMap out;
    for (int n = 0; n < kCount; ++n) {
        ea_t start = ea_t(kBase + 4 * uint64_t(n));
        // Thunks through slots below and above the function.
        ea_t slot = n % 5 == 1 ? start - 0x1000 : n % 5 == 2 ? start + 0x100000 : BADADDR;
        out.emplace(start, Function{start, start + 1 + ea_t(n % 3), slot});
    }
    return out;
}

// Packs without a store or a file, so that a test can spoil the bytes of one block directly.
std::vector<PackedBlock> packedNames() {
    host::NamePacker packer;
    for (const LoadedName &n : image().names)
        packer.add(n.ea, n.name);
    return packer.take();
}

TEST(PackedBlocks, NamesAndFunctionsReadBackFromEveryBlock) {
    std::vector<PackedBlock> names = packedNames();
    // Several blocks are needed for the read-back to cross block boundaries. The upper bound,
    // fewer than 200 blocks for 20000 names, catches a packer that starts new blocks far too
    // often.
    EXPECT_GT(names.size(), 3u);
    EXPECT_LT(names.size(), size_t(kCount) / 100) << "blocks of many names each";
    std::vector<LoadedName> back;
    // Each call appends to the same vector, so unpacking the blocks in order rebuilds the whole
    // list. A result of nullopt means the block was sound; otherwise it holds the reason.
    for (const PackedBlock &b : names)
        EXPECT_EQ(host::unpackNames(b.first, b.data.data(), b.data.size(), back), std::nullopt);
    std::vector<LoadedName> given = image().names;
    ASSERT_EQ(back.size(), given.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].ea, given[i].ea);
        EXPECT_EQ(back[i].name, given[i].name);
    }

    FunctionMap original = functions(), read;
    std::vector<PackedBlock> packed = host::packFunctions(original);
    EXPECT_GT(packed.size(), 1u);
    for (const PackedBlock &b : packed)
        EXPECT_EQ(host::unpackFunctions(b.first, b.data.data(), b.data.size(), read), std::nullopt);
    ASSERT_EQ(read.size(), original.size());
    // Looked up by start address: at() throws if a function is absent, so together with the equal
    // sizes this shows that both maps have the same keys.
    for (const auto &[start, f] : original) {
        const Function &r = read.at(start);
        EXPECT_EQ(r.end, f.end);
        EXPECT_EQ(r.importSlot, f.importSlot);
    }
}

// What a damaged block may look like: cut short, a length or step that cannot be, nothing at all.
struct Damage {
    const char *kind;
    // Changes a sound block in place. Most cases append to it, so the reader has already taken in
    // good entries when it meets the bad one.
    std::function<void(PackedBlock &)> apply;
    const char *said;
};

// These cases suit names and functions alike, since entries of both kinds begin with the step from
// the previous address. A number continues while the high bit of its byte is set, so a lone 0x80
// promises a byte that never comes, and eleven 0xff bytes are more than the ten that 64 bits can
// need.
const Damage kDamage[] = {
    {"cut inside a number", [](PackedBlock &b) { b.data.push_back(0x80); }, "ends inside a number"},
    {"a number past 64 bits", [](PackedBlock &b) { b.data.insert(b.data.end(), 11, 0xff); },
     "ends inside a number"},
    {"empty", [](PackedBlock &b) { b.data.clear(); }, "holds nothing"},
    {"two entries at one address",
     [](PackedBlock &b) {
         // The leading 0 is a step of nothing from the last entry, which puts a second entry at
         // the same address.
         b.data.insert(b.data.end(), {0, 1, 'z', 0, 2});
     },
     "two entries at one address"},
    {"not at the block's address", [](PackedBlock &b) { b.data[0] = 1; }, "not at the block's address"},
};

TEST(PackedBlocks, ADamagedBlockOfNamesGivesNoneOfThemAndSaysWhy) {
    std::vector<Damage> cases(std::begin(kDamage), std::end(kDamage));
    cases.push_back({"a name longer than the block",
                     [](PackedBlock &b) {
                         // Step 4, then a length of 9 with a single byte of text left in the
                         // block.
                         b.data.insert(b.data.end(), {4, 9, 'a'});
                     },
                     "runs past its end"});
    cases.push_back({"an empty name",
                     [](PackedBlock &b) {
                         b.data.insert(b.data.end(), {4, 0});
                     },
                     "name is empty"});
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.kind);
        PackedBlock block = packedNames()[1];
        d.apply(block);
        // The entry put in beforehand tells two failures apart: keeping names from the damaged
        // block would make the vector longer, and clearing it altogether would lose "kept".
        std::vector<LoadedName> out{{1, "kept"}};
        std::optional<std::string> problem =
            host::unpackNames(block.first, block.data.data(), block.data.size(), out);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(d.said), std::string::npos) << *problem;
        ASSERT_EQ(out.size(), 1u) << "what was there before stays";
        EXPECT_EQ(out[0].name, "kept");
    }
}

TEST(PackedBlocks, ADamagedBlockOfFunctionsGivesNoneOfThemAndSaysWhy) {
    std::vector<Damage> cases(std::begin(kDamage), std::end(kDamage));
    cases.push_back({"an empty function",
                     [](PackedBlock &b) {
                         b.data.insert(b.data.end(), {4, 0});
                     },
                     "function is empty"});
    cases.push_back({"a thunk without its slot",
                     [](PackedBlock &b) {
                         // The 3 announces a slot, but the data stop there, so reading the slot's
                         // number fails.
                         b.data.insert(b.data.end(), {4, 3});
                     },
                     "ends inside a number"});
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.kind);
        PackedBlock block = host::packFunctions(functions())[0];
        d.apply(block);
        FunctionMap out{{1, Function{1, 2, BADADDR}}};
        std::optional<std::string> problem =
            host::unpackFunctions(block.first, block.data.data(), block.data.size(), out);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(d.said), std::string::npos) << *problem;
        EXPECT_EQ(out.size(), 1u) << "what was there before stays";
    }
}

// Returns void because ASSERT_EQ needs that. A failed open leaves only this function and the
// calling test goes on. Run it while no Store is open on the path, as the callers here do.
void execute(const std::string &path, const std::string &sql) {
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
}

// The names are written by create from the image, while the functions need a transaction of their
// own. The store closes on return, so callers may change the file through a raw connection.
std::string makeDatabase() {
    std::string path = testing_support::makeTempDir() + "/packed.qdb";
    host::Store::create(path, Database(image()), true, false);
    host::Store store(path);
    store.begin();
    EXPECT_TRUE(store.saveFunctions(functions()));
    EXPECT_TRUE(store.commit());
    return path;
}

TEST(PackedBlocks, TheStoreLosesOnlyTheDamagedBlockAndSaysWhichItIs) {
    std::string path = makeDatabase();
    // The second block of each: cut short, and a byte that says more follows.
    auto cut = [&](const std::string &table, const std::string &key) {
        // OFFSET 1 in key order picks the second block, which leaves sound blocks of names on both
        // sides of it.
        std::string second = "(SELECT " + key + " FROM " + table + " ORDER BY " + key + " LIMIT 1 OFFSET 1)";
        // The added 0xff matters when the cut falls exactly between two entries, where the shorter
        // block would otherwise still read well. In SQLite || gives text, so the CAST turns the
        // result back into a blob.
        execute(path, "UPDATE " + table +
                          " SET data = CAST(substr(data, 1, length(data) / 2) || x'ff' AS BLOB)" + " WHERE " +
                          key + " = " + second);
    };
    cut("name_blocks", "first_ea");
    cut("function_blocks", "first_start");
    host::Store store(path);
    host::Result<host::StoredDatabase> loaded = store.load();
    // Damage here does not fail the load, unlike a damaged block of comments: the result is still
    // good and carries one line for each lost block, names before functions.
    ASSERT_TRUE(loaded) << loaded.error();
    ASSERT_EQ(loaded->damage.size(), 2u);
    EXPECT_NE(loaded->damage[0].find("the block of names from 0x"), std::string::npos) << loaded->damage[0];
    EXPECT_NE(loaded->damage[0].find("; its names are lost"), std::string::npos) << loaded->damage[0];
    EXPECT_NE(loaded->damage[1].find("the block of functions from 0x"), std::string::npos)
        << loaded->damage[1];
    // The subtraction is unsigned: if more names came back than were given, it would wrap to a
    // huge number and fail the upper bound below.
    size_t names = loaded->image.names.size(), lostNames = size_t(kCount) - names;
    EXPECT_GT(lostNames, 0u);
    EXPECT_LT(lostNames, size_t(kCount) / 2) << "only one block's worth";
    EXPECT_EQ(loaded->image.names.front().name, nameOf(0)) << "the blocks around it stay";
    EXPECT_EQ(loaded->image.names.back().name, nameOf(kCount - 1));
    size_t lostFunctions = size_t(kCount) - loaded->functions.size();
    EXPECT_GT(lostFunctions, 0u);
    EXPECT_LT(lostFunctions, size_t(kCount) / 2);
}

// Opened by a person, the database says which block it lost and still opens with the rest.
TEST(PackedBlocks, OpeningADatabaseWithADamagedBlockSaysSoAndKeepsTheRest) {
    std::string dir = testing_support::makeTempDir();
    host::OpenOptions options;
    options.input = testing_support::writeFile(
        dir + "/code.json", R"({"arch": "x86_64", "segments": [{"name": ".data", "class": "DATA",
          "type": "SEG_DATA", "start": "0x401000", "end": "0x401010", "bytes": "00 01 02 03"}],
          "names": [{"ea": "0x401000", "name": "table"}, {"ea": "0x401004", "name": "other"}]})");
    options.dbPath = dir + "/code.qdb";
    {
        // The first session makes the database from the JSON input and is gone before the file is
        // changed underneath it.
        testing_support::RecordingFace face;
        host::Session session(face);
        ASSERT_TRUE(session.open(options));
    }
    // Step 0 is right for a first entry, but the length 5 has no text after it. Both names, 4
    // bytes apart, share the one block, so both are lost.
    execute(options.dbPath, "UPDATE name_blocks SET data = x'0005'");
    testing_support::RecordingFace face;
    host::Session session(face);
    ASSERT_TRUE(session.open(options));
    std::string said;
    for (const std::string &line : face.notices)
        said += line + "\n";
    EXPECT_NE(
        said.find(
            "quarry-host: DB " + options.dbPath +
            ": the block of names from 0x401000 is damaged (a text runs past its end); its names are lost"),
        std::string::npos)
        << said;
    EXPECT_TRUE(session.database().names().empty());
    EXPECT_EQ(session.database().byte(0x401001), 1) << "the rest of the database is there";
}

// As written before names and functions were packed: a row for each.
TEST(PackedBlocks, ADatabaseWithARowForEachNameAndFunctionOpensWithNothingLost) {
    // Starts from a current database and turns it back: the block tables go and the functions
    // table is made anew, while the names table is still there to take rows. With the blocks
    // dropped, only the 50 rows can account for the entries found.
    std::string path = makeDatabase();
    std::string rows =
        "DROP TABLE name_blocks; DROP TABLE function_blocks;"
        "CREATE TABLE functions(start_ea INTEGER PRIMARY KEY, end_ea INTEGER NOT NULL, import_ea INTEGER);";
    for (int n = 0; n < 50; ++n) {
        uint64_t ea = kBase + 4 * uint64_t(n);
        rows += "INSERT INTO names VALUES(" + std::to_string(ea) + ", '" + nameOf(n) + "');";
        // Even entries get a slot 0x1000 above their start and odd ones NULL, which must load as
        // BADADDR.
        rows += "INSERT INTO functions VALUES(" + std::to_string(ea) + ", " + std::to_string(ea + 2) + ", " +
                (n % 2 ? "NULL" : std::to_string(ea + 0x1000)) + ");";
    }
    execute(path, rows);
    // Moves the image out of its argument, so it can be run once for each load. The functions are
    // left in place.
    auto check = [](host::StoredDatabase &stored) {
        Database db(std::move(stored.image));
        ASSERT_EQ(db.names().size(), 50u);
        EXPECT_EQ(*db.nameAt(ea_t(kBase + 8)), nameOf(2));
        ASSERT_EQ(stored.functions.size(), 50u);
        EXPECT_EQ(stored.functions.at(ea_t(kBase)).importSlot, ea_t(kBase + 0x1000));
        EXPECT_EQ(stored.functions.at(ea_t(kBase + 4)).importSlot, BADADDR);
        EXPECT_EQ(stored.functions.at(ea_t(kBase + 4)).end, ea_t(kBase + 6));
        EXPECT_TRUE(stored.damage.empty());
    };
    {
        host::Store store(path);
        host::Result<host::StoredDatabase> loaded = store.load();
        ASSERT_TRUE(loaded) << loaded.error();
        FunctionMap kept = loaded->functions;
        check(*loaded);
        // Saved again, the functions go into blocks, and a person's rename is a row as before.
        store.begin();
        EXPECT_TRUE(store.saveFunctions(kept));
        // The empty name takes away entry 1, and the removal has to hold when the file is opened
        // again.
        EXPECT_TRUE(store.setName(ea_t(kBase + 4), ""));
        EXPECT_TRUE(store.commit());
    }
    host::Store store(path);
    host::Result<host::StoredDatabase> loaded = store.load();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->image.names.size(), 49u);
    // Puts the removed name back in memory only, so that the same check for 50 names fits. The
    // functions it sees this time are the ones saved again above.
    loaded->image.names.push_back({kBase + 4, nameOf(1)});
    check(*loaded);
}

} // namespace
