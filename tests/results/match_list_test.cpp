// The "{ YARA Matches }" window as the batch host shows and exports it.
#include "tests/results/quarry_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

using namespace results_test;
using namespace testing_support;

namespace {

// A nameless data segment and a .text segment; the rules match at their starts and inside.
const char ROWS_JSON[] = R"({"segments": [
    {"type": 3, "start": "0x1000", "end": "0x1008", "bytes": "11 22 33 44 55 66 77 88"},
    {"name": ".text", "class": "CODE", "type": 2, "start": "0x401000", "end": "0x401010",
     "bytes": "A1 A2 A3 A4 B1 B2 B3 B4 C1 C2 C3 C4 D1 D2 D3 D4"}]})";

// Each pattern occurs once, so each rule gives one row: 33 44 lies at 0x1002, and C3 C4 at
// 0x401000 + 0xA. The rules differ in what they offer as a description: two of them, an integer,
// an empty string, none, or a key in the wrong case.
const char ROWS_RULES[] = R"(include "included.yar"
rule described : first_tag second_tag {
    meta: description = "first" description = "second"
    strings: $ = { 11 22 } condition: all of them }
rule int_desc { meta: description = 7 strings: $ = { 33 44 } condition: all of them }
rule empty_desc { meta: description = "" strings: $ = { A1 A2 } condition: all of them }
rule no_meta : solo { strings: $ = { B1 B2 } condition: all of them }
rule wrong_case { meta: Description = "no" author = "me" strings: $ = { C3 C4 } condition: all of them }
)";

// Matches the last byte of .text, 0x40100F. Its row still names rules.yar, the file that includes
// it.
const char INCLUDED_RULES[] = R"(rule included { meta: description = "from the include"
    strings: $ = { D4 } condition: all of them })";

BatchHost rowsSession(int bits) {
    BatchHost session = matchSession(bits, ROWS_JSON, ROWS_RULES);
    // The include names no directory, so the file goes beside rules.yar, and it must be there
    // before the session runs.
    writeFile(session.dir + "/included.yar", INCLUDED_RULES);
    return session;
}

class MatchList : public ::testing::TestWithParam<int> {};

TEST_P(MatchList, RowsShowSegmentDescriptionTagsAndFile) {
    BatchHost session = rowsSession(GetParam());
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string file = session.dir + "/rules.yar";
    // Rows come in address order, not rule order: the included rule is read first and listed last.
    // The nameless segment leaves just the colon, and each tag is followed by a blank. An empty
    // description stays empty here, while an integer one or none gives way to the rule's name.
    // 0x40100F needs six digits, so all addresses have seven.
    std::vector<Row> expected = {
        {":0001000", "first", "first_tag second_tag ", file},
        {":0001002", "int_desc", "", file},
        {".text:0401000", "", "", file},
        {".text:0401004", "no_meta", "solo ", file},
        {".text:040100A", "wrong_case", "", file},
        {".text:040100F", "from the include", "", file},
    };
    EXPECT_EQ(result.rows(), expected) << result.out;
    EXPECT_NE(result.out.find("== list: { YARA Matches }\nAddress\tDescription\tTags\tFile\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothFlavours, MatchList, ::testing::Values(64, 32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });

// The digits of every address follow the largest one: one more than it needs, at most 16.
struct WidthCase {
    const char *name;
    int bits;
    unsigned long long highStart; // one-byte segment "hi"; a segment "lo" at 0x10 unless hi is at 0
    std::vector<std::string> expected;
};

// The end is exclusive, so start + 1 makes a segment of one byte. snprintf cuts a text that
// outgrows the buffer, so a much longer name would leave broken JSON.
std::string byteSegment(const char *name, unsigned long long start) {
    char text[160];
    std::snprintf(text, sizeof text,
                  R"({"name": "%s", "type": 3, "start": "0x%llX", "end": "0x%llX", "bytes": "5A"})", name,
                  start, start + 1);
    return text;
}

class AddressWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(AddressWidth, FollowsTheLargestAddress) {
    const WidthCase &c = GetParam();
    std::string segments = byteSegment("hi", c.highStart);
    // With hi at 0 a second segment at 0x10 would become the largest address and hide the case of
    // a lone zero.
    if (c.highStart != 0)
        segments = byteSegment("lo", 0x10) + ", " + segments;
    BatchHost session = matchSession(c.bits, "{\"segments\": [" + segments + "]}",
                                     "rule byte_5a { strings: $ = { 5A } condition: all of them }");
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> addresses;
    for (const Row &row : result.rows())
        addresses.push_back(row.at(0));
    EXPECT_EQ(addresses, c.expected) << result.out;
}

// Zero counts as one digit and is shown with two. 0x100000000 needs nine and gets ten, and 0x10 is
// padded to the same width. Sixteen digits stay sixteen because of the limit. On the 32-bit host
// 0xFFFFFF00 still gets its extra digit, nine in all.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressWidth,
    ::testing::Values(WidthCase{"zero", 64, 0, {"hi:00"}},
                      WidthCase{"nine_digits", 64, 0x100000000ull, {"lo:0000000010", "hi:0100000000"}},
                      WidthCase{"sixteen_digits",
                                64,
                                0xFFFFFFFF00000000ull,
                                {"lo:0000000000000010", "hi:FFFFFFFF00000000"}},
                      WidthCase{"narrow_host", 32, 0x401000, {"lo:0000010", "hi:0401000"}},
                      WidthCase{"narrow_host_top", 32, 0xFFFFFF00, {"lo:000000010", "hi:0FFFFFF00"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MatchListEnter, JumpsToTheFirstSelectedRow) {
    BatchHost session = rowsSession(64);
    // Row 3 is .text:0401004. It comes first in the selection though not in the window, where row
    // 0 at 0x1000 does.
    session.with({"--enter", "0", "--select", "3,0,1"});
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The line feed keeps a longer address with the same beginning from passing.
    EXPECT_NE(result.err.find("view: 0x401004\n"), std::string::npos) << result.err;
}

// The export and the printed window hold the same window.
TEST(MatchListExport, WindowSettingsAndRows) {
    BatchHost session = rowsSession(64);
    session.with({"--trace-ui"});
    BatchResult result = session.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The match points into result.err, so that string must stay unchanged while icon is in use.
    std::smatch icon;
    ASSERT_TRUE(std::regex_search(result.err, icon, std::regex("ui: load_custom_icon -> (\\d+)")))
        << result.err;
    EXPECT_NE(icon[1], "0");

    ASSERT_EQ(result.lists.size(), 1u);
    const ListWindow &list = result.lists[0];
    EXPECT_EQ(list.title, "{ YARA Matches }");
    EXPECT_EQ(list.columns, (std::vector<std::string>{"Address", "Description", "Tags", "File"}));
    EXPECT_EQ(list.widths, (std::vector<int>{12, 40, 8, 20}));
    // The number differs between hosts or runs, so it is taken from the trace rather than written
    // here.
    EXPECT_EQ(list.icon, std::stoi(icon[1]));

    // Title, column heads and rows are joined into one text, so the search succeeds only if they
    // stand together in this order.
    std::string printed = "== list: " + list.title + "\n" + joinedRow(list.columns) + "\n";
    for (const std::string &row : result.rowLines())
        printed += row + "\n";
    // Ties the export to the six rows of the rules, since the search for the printed text doesn't
    // look at list.rows.
    EXPECT_EQ(list.rows.size(), 6u);
    EXPECT_NE(result.out.find(printed), std::string::npos) << result.out;
}

} // namespace
