// Scans of large segments and of many matches through the batch host.
#include "tests/support/batch_host.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;

constexpr size_t MB = size_t(1) << 20;

// Keeps only lines that begin with "0x" and hold a tab, so that the host's other output is not
// counted as comments.
std::vector<std::string> commentLines(const std::string &out) {
    std::vector<std::string> lines;
    for (const std::string &line : splitLines(out))
        if (line.rfind("0x", 0) == 0 && line.find('\t') != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(LargeSegment, MatchesAtTheStartAcrossCopyBlocksAndInTheLastBytes) {
    // 5 MB and 3 bytes: whole 2 MB blocks of the copy and a tail that is none.
    BatchHost session = BatchHost::overJson(R"({"segments": [{"name": "big", "class": "DATA", "type": 3,
        "start": "0x10000000", "end": "0x10500003", "file": {"path": "big.bin"}}]})");
    std::string bytes(5 * MB + 3, '\0');
    // Each match tests an edge: 2 MB - 2 leaves two bytes on either side of a block boundary, 4 MB
    // - 1 leaves one before and three after, and size - 4 = 0x4FFFFF ends on the segment's last
    // byte. Replacing four bytes with four keeps the length equal to the segment's.
    for (size_t at : {size_t(0), 2 * MB - 2, 4 * MB - 1, bytes.size() - 4})
        bytes.replace(at, 4, "QRRY");
    writeFile(session.dir + "/big.bin", bytes);
    auto result = session.withRulesText("rule mark { strings: $m = \"QRRY\" condition: $m }")
                      .runQuarry()
                      .with({"--check", "Place comments=off"})
                      .run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(" [0] \"big\", 4 matches\n"), std::string::npos) << result.out;
    std::vector<std::string> rows = result.rowLines();
    // Fatal, because the loop below uses the row number as an index into four addresses.
    ASSERT_EQ(rows.size(), 4u) << result.out;
    const char *addresses[] = {"big:010000000\t", "big:0101FFFFE\t", "big:0103FFFFF\t", "big:0104FFFFF\t"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rfind(addresses[i], 0), 0u) << rows[i];
}

TEST(ManyMatches, EveryMatchOfEverySegmentIsListedInOrderAndMarkedOnce) {
    // Three segments given with the highest addresses first, 3,000 matches in each.
    std::string record = "MARK....", bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += record;
    std::string json = R"({"segments": [)";
    // The start is a hexadecimal string, the end a decimal number: 0x300000 + 3,000 * 8 gives
    // 3169728. The comma after the last entry is then overwritten with the closing bracket.
    for (const char *start : {"0x300000", "0x200000", "0x100000"})
        json += std::string(R"({"type": 3, "start": ")") + start + R"(", "end": )" +
                std::to_string(std::stoul(start, nullptr, 16) + bytes.size()) +
                R"(, "file": {"path": "marks.bin"}},)";
    json.back() = ']';
    BatchHost session = BatchHost::overJson(json + "}");
    writeFile(session.dir + "/marks.bin", bytes);

    auto result =
        session.withRulesText("rule mark { meta: description = \"m\" strings: $m = \"MARK\" condition: $m }")
            .runQuarry(2)
            .with({"--dump-comments"})
            .run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> rows = result.rowLines();
    ASSERT_EQ(rows.size(), 9000u);
    // Text order equals address order here: the segments have no names, and the addresses are
    // upper-case hexadecimal of one width.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "rows out of address order";
    EXPECT_EQ(rows.front().substr(0, 9), ":0100000\t");
    // The last record starts 8 bytes before its segment's end: 0x300000 + 24,000 - 8 = 0x305DB8.
    EXPECT_EQ(rows.back().substr(0, 9), ":0305DB8\t");

    // The second run finds every mark in place and adds none.
    std::vector<std::string> comments = commentLines(result.out);
    ASSERT_EQ(comments.size(), 9000u);
    // Comparing all the text after the address also catches a mark added twice. ASSERT stops at
    // the first bad line instead of reporting thousands.
    for (const std::string &line : comments)
        ASSERT_EQ(line.substr(line.find('\t')), "\t#YARA: \"m\" ") << line;
}

} // namespace
