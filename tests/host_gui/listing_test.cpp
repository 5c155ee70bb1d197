// The listing's rows: one per item, unexplored bytes in groups of 16 that a comment splits, and
// what each row shows.
#include "host/ui/listing_model.hpp"

#include <QBrush>
#include <gtest/gtest.h>

namespace {

using host::Database;
using host::ItemClass;
using host::ItemKind;
using host::ListingIndex;
using host::ListingModel;
using host::LoadedImage;
using host::LoadedSegment;

LoadedSegment segment(const char *name, uint64_t start, uint64_t end, std::vector<uint8_t> bytes = {}) {
    LoadedSegment s;
    s.name = name;
    s.start = start;
    s.end = end;
    s.bytes = std::move(bytes);
    return s;
}

// code: two instructions, twelve unexplored bytes, a 20-byte data item, unexplored bytes with a
// comment in the middle of a group; an empty segment; a segment without bytes in the file.
LoadedImage smallImage() {
    LoadedImage image;
    image.arch = host::Arch::X86_64;
    image.analyse = false;
    std::vector<uint8_t> bytes(0x40, 0xAB);
    bytes[0] = 0x48, bytes[1] = 0x89, bytes[2] = 0xE5, bytes[3] = 0xC3; // mov rbp, rsp; ret
    image.segments.push_back(segment("code", 0x1000, 0x1040, bytes));
    image.segments.push_back(segment("empty", 0x2000, 0x2000));
    image.segments.push_back(segment("bss", 0x2000, 0x2020));
    image.items = {{0x1000, 3, ItemKind::Code}, {0x1003, 1, ItemKind::Code}, {0x1010, 20, ItemKind::Data}};
    image.comments = {{0x1004, false, "regular"}, {0x1025, true, "marked\ntwice"}};
    return image;
}

struct ExpectedRow {
    ea_t start;
    uint64_t size;
    ItemClass kind;
};

TEST(ListingIndex, RowsFollowItemsGroupsAndComments) {
    Database db(smallImage());
    ListingIndex index(db);
    const ExpectedRow rows[] = {
        {0x1000, 3, ItemClass::Code},     {0x1003, 1, ItemClass::Code},
        {0x1004, 12, ItemClass::Unknown}, {0x1010, 20, ItemClass::Data},
        {0x1024, 1, ItemClass::Unknown},  {0x1025, 11, ItemClass::Unknown}, // split by the comment
        {0x1030, 16, ItemClass::Unknown}, {0x2000, 16, ItemClass::Unknown},
        {0x2010, 16, ItemClass::Unknown},
    };
    ASSERT_EQ(index.rowCount(), std::size(rows));
    for (size_t n = 0; n < std::size(rows); ++n) {
        SCOPED_TRACE(n);
        std::optional<host::ListingRow> row = index.row(n);
        ASSERT_TRUE(row);
        EXPECT_EQ(db.segment(row->segment).seg.start_ea + row->offset, rows[n].start);
        EXPECT_EQ(row->size, rows[n].size);
        EXPECT_EQ(row->kind, rows[n].kind);
    }
    EXPECT_FALSE(index.row(std::size(rows)));
}

TEST(ListingIndex, AnAddressFindsTheRowThatHoldsIt) {
    Database db(smallImage());
    ListingIndex index(db);
    const std::pair<ea_t, int> cases[] = {
        {0x1000, 0}, {0x1002, 0}, {0x1004, 2}, {0x100F, 2}, {0x1023, 3},  {0x1024, 4},
        {0x1025, 5}, {0x102F, 5}, {0x2000, 7}, {0x201F, 8}, {0x1040, -1}, {0x0FFF, -1},
    };
    for (auto [ea, row] : cases) {
        SCOPED_TRACE(ea);
        std::optional<uint64_t> found = index.rowOf(ea);
        EXPECT_EQ(found ? int(*found) : -1, row);
    }
}

// Reference: a row starts at every item head, and at each unexplored byte that begins a group of
// 16, follows another class, or carries a comment or a name; a named row has a label row above.
// Each entry: the offset, and whether it is the label.
std::vector<std::pair<uint64_t, bool>> rowsByHand(const Database &db) {
    const host::Segment &s = db.segment(0);
    std::vector<std::pair<uint64_t, bool>> rows;
    for (uint64_t o = 0; o < s.flags.size(); ++o) {
        ea_t ea = ea_t(s.seg.start_ea + o);
        ItemClass c = s.flags.at(o);
        bool named = db.names().count(ea) != 0;
        bool unknownStart =
            c == ItemClass::Unknown &&
            (o % 16 == 0 || s.flags.at(o - 1) != ItemClass::Unknown || db.comments(true).count(ea) || named);
        if (c == ItemClass::Code || c == ItemClass::Data || unknownStart) {
            if (named)
                rows.emplace_back(o, true);
            rows.emplace_back(o, false);
        }
    }
    return rows;
}

// Items of every length at odd places across many chunks, comments and names on items, inside
// them and on unexplored bytes, a segment whose start and size are no multiples of four: the
// counting per packed byte must agree with the rule above.
TEST(ListingIndex, CountsAgreeWithTheRowRuleByteForByte) {
    LoadedImage image;
    image.segments.push_back(segment("odd", 0x10003, 0x10003 + 3 * ListingIndex::kChunkSize + 1001));
    uint32_t seed = 12345;
    auto next = [&](uint32_t range) { return (seed = seed * 1103515245u + 12345u) / 65536u % range; };
    for (uint64_t o = 0; o + 40 < image.segments[0].end - image.segments[0].start;) {
        o += next(23);
        uint64_t size = 1 + next(17);
        image.items.push_back({0x10003 + o, size, next(2) ? ItemKind::Code : ItemKind::Data});
        if (next(5) == 0)
            image.comments.push_back({0x10003 + o + size + next(9), true, "x"});
        if (next(4) == 0)
            image.names.push_back({0x10003 + o + next(uint32_t(size) + 8), "n" + std::to_string(o)});
        o += size;
    }
    Database db(std::move(image));
    ListingIndex index(db);
    std::vector<std::pair<uint64_t, bool>> rows = rowsByHand(db);
    ASSERT_EQ(index.rowCount(), rows.size());
    for (size_t n = 0; n < rows.size(); ++n) {
        std::optional<host::ListingRow> row = index.row(n);
        ASSERT_EQ(std::make_pair(row->offset, row->label), rows[n]) << "row " << n;
        if (!rows[n].second) {
            ASSERT_EQ(index.rowOf(ea_t(0x10003 + rows[n].first)), n) << "the item's row, below its label";
        }
    }
}

// 100 MB without a byte in the file and a data item every megabyte: only counts are kept, and
// the last rows are found at once.
TEST(ListingIndex, AHundredMegabyteSegmentIsCountedNotListed) {
    constexpr uint64_t mb = 1 << 20;
    LoadedImage image;
    image.segments.push_back(segment("big", 0, 100 * mb));
    for (uint64_t k = 0; k < 100; ++k)
        image.items.push_back({k * mb, 4, ItemKind::Data});
    Database db(std::move(image));
    ListingIndex index(db);
    // Per megabyte: the item, the 12 bytes after it, then groups of 16.
    uint64_t perMb = 2 + (mb - 16) / 16;
    ASSERT_EQ(index.rowCount(), 100 * perMb);
    EXPECT_EQ(index.row(100 * perMb - 1)->offset, 100 * mb - 16);
    EXPECT_EQ(index.rowOf(ea_t(100 * mb - 1)), 100 * perMb - 1);
    EXPECT_EQ(index.rowOf(ea_t(50 * mb + 5)), 50 * perMb + 1);
}

QString text(const ListingModel &model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString();
}

TEST(ListingModel, RowsShowAddressBytesInstructionOrDataAndComments) {
    Database db(smallImage());
    ListingModel model;
    model.setDatabase(&db);
    ASSERT_EQ(model.rowCount(), 9);
    EXPECT_EQ(text(model, 0, ListingModel::AddressColumn), "code:00001000");
    EXPECT_EQ(text(model, 0, ListingModel::BytesColumn), "48 89 E5");
    EXPECT_EQ(text(model, 0, ListingModel::ItemColumn), "mov     rbp, rsp");
    EXPECT_EQ(text(model, 1, ListingModel::ItemColumn), "ret");
    EXPECT_EQ(text(model, 2, ListingModel::CommentColumn), "; regular");
    // A data item longer than a row shows its first 16 bytes.
    EXPECT_EQ(text(model, 3, ListingModel::ItemColumn),
              "db ABh, ABh, ABh, ABh, ABh, ABh, ABh, ABh, ABh, ABh, "
              "ABh, ABh, ABh, ABh, ABh, ABh, ...");
    EXPECT_TRUE(text(model, 3, ListingModel::BytesColumn).endsWith("AB ..."));
    EXPECT_EQ(text(model, 5, ListingModel::CommentColumn), "; marked \u21b5 twice");
    EXPECT_NE(
        model.data(model.index(5, ListingModel::CommentColumn), Qt::ForegroundRole).value<QBrush>().color(),
        model.data(model.index(2, ListingModel::CommentColumn), Qt::ForegroundRole).value<QBrush>().color())
        << "repeatable comments stand out";
    // Bytes the file does not hold.
    EXPECT_EQ(text(model, 7, ListingModel::AddressColumn), "bss:00002000");
    EXPECT_TRUE(text(model, 7, ListingModel::BytesColumn).startsWith("?? ??"));
    EXPECT_TRUE(text(model, 7, ListingModel::ItemColumn).startsWith("db ?, ?"));
}

// A name above the item it labels (also on unexplored bytes; none for a name inside an item),
// and the targets of direct calls and jumps by name or segment address.
TEST(ListingModel, NamesLabelTheirItemsAndStandForCallAndJumpTargets) {
    LoadedImage image;
    image.arch = host::Arch::X86_64;
    image.analyse = false;
    std::vector<uint8_t> bytes(0x30, 0x90);
    const uint8_t code[] = {0xE8, 0x0B, 0x00, 0x00, 0x00, // call 0x1010
                            0xEB, 0x09,                   // jmp 0x1010
                            0xE8, 0x14, 0x00, 0x00, 0x00, // call 0x1020, which has no name: SEGMENT:ADDRESS
                            0xFF, 0x15, 0x00, 0x00};      // call [rip + ...]: not direct
    std::copy(std::begin(code), std::end(code), bytes.begin());
    image.segments.push_back(segment("code", 0x1000, 0x1030, bytes));
    image.items = {{0x1000, 5, ItemKind::Code},
                   {0x1005, 2, ItemKind::Code},
                   {0x1007, 5, ItemKind::Code},
                   {0x1010, 4, ItemKind::Data}};
    image.names = {{0x1000, "start"}, {0x1010, "helper"}, {0x1012, "inside"}, {0x1024, "loose"}};
    Database db(std::move(image));
    ListingModel model;
    model.setDatabase(&db);
    std::vector<std::string> items;
    for (int r = 0; r < model.rowCount(); ++r)
        items.push_back(text(model, r, ListingModel::ItemColumn).toStdString());
    ASSERT_GE(items.size(), 9u);
    EXPECT_EQ(
        std::vector<std::string>(items.begin(), items.begin() + 4),
        (std::vector<std::string>{"start:", "call    helper", "jmp     helper", "call    code:00001020"}));
    EXPECT_EQ(items[5], "helper:");
    EXPECT_EQ(items[6].substr(0, 3), "db ");
    EXPECT_EQ(text(model, 5, ListingModel::AddressColumn), "code:00001010");
    EXPECT_EQ(text(model, 5, ListingModel::BytesColumn), "");
    EXPECT_EQ(std::count(items.begin(), items.end(), "inside:"), 0);
    auto loose = std::find(items.begin(), items.end(), "loose:");
    ASSERT_NE(loose, items.end());
    int looseRow = int(loose - items.begin());
    EXPECT_EQ(text(model, looseRow + 1, ListingModel::AddressColumn), "code:00001024") << "a row of its own";
    EXPECT_EQ(model.rowOf(0x1010), 6) << "an address shows its item, below the label";
}

} // namespace
