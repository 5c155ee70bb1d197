// Scans of large segments and of many matches through the batch host.
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;

constexpr size_t MB = size_t(1) << 20;

ProcessResult runQuarry(const std::string &dir, const std::string &rules, std::vector<std::string> options) {
    writeFile(dir + "/rules.yar", rules);
    std::vector<std::string> args = {hostPath(64),     "--batch",          "--quiet",
                                     "--db",           dir + "/input.qdb", "--press",
                                     "LOAD ALT RULES", "--ask-file",       dir + "/rules.yar"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--run", "Quarry", dir + "/input.json"});
    return runProcess(args, {}, 120);
}

// The rows of the match list window, as printed after the runs (the comment dump follows them).
std::vector<std::string> listRows(const std::string &out) {
    std::vector<std::string> all = splitLines(out), rows;
    auto title = std::find(all.begin(), all.end(), "== list: { YARA Matches }");
    for (auto it = title == all.end() ? all.end() : title + 2;
         it != all.end() && it->rfind("== ", 0) != 0 && it->rfind("0x", 0) != 0; ++it)
        rows.push_back(*it);
    return rows;
}

std::vector<std::string> commentLines(const std::string &out) {
    std::vector<std::string> lines;
    for (const std::string &line : splitLines(out))
        if (line.rfind("0x", 0) == 0 && line.find('\t') != std::string::npos)
            lines.push_back(line);
    return lines;
}

TEST(LargeSegment, MatchesAtTheStartAcrossCopyBlocksAndInTheLastBytes) {
    // 5 MB and 3 bytes: whole 2 MB blocks of the copy and a tail that is none.
    std::string dir = makeTempDir();
    std::string bytes(5 * MB + 3, '\0');
    for (size_t at : {size_t(0), 2 * MB - 2, 4 * MB - 1, bytes.size() - 4})
        bytes.replace(at, 4, "QRRY");
    writeFile(dir + "/big.bin", bytes);
    writeFile(dir + "/input.json", R"({"segments": [{"name": "big", "class": "DATA", "type": 3,
        "start": "0x10000000", "end": "0x10500003", "file": {"path": "big.bin"}}]})");
    auto result = runQuarry(dir, "rule mark { strings: $m = \"QRRY\" condition: $m }",
                            {"--check", "Place comments=off"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(" [0] \"big\", 4 matches\n"), std::string::npos) << result.out;
    std::vector<std::string> rows = listRows(result.out);
    ASSERT_EQ(rows.size(), 4u) << result.out;
    const char *addresses[] = {"big:010000000\t", "big:0101FFFFE\t", "big:0103FFFFF\t", "big:0104FFFFF\t"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].rfind(addresses[i], 0), 0u) << rows[i];
}

TEST(ManyMatches, EveryMatchOfEverySegmentIsListedInOrderAndMarkedOnce) {
    // Three segments given with the highest addresses first, 3,000 matches in each.
    std::string dir = makeTempDir();
    std::string record = "MARK....", bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += record;
    writeFile(dir + "/marks.bin", bytes);
    std::string json = R"({"segments": [)";
    for (const char *start : {"0x300000", "0x200000", "0x100000"})
        json += std::string(R"({"type": 3, "start": ")") + start + R"(", "end": )" +
                std::to_string(std::stoul(start, nullptr, 16) + bytes.size()) +
                R"(, "file": {"path": "marks.bin"}},)";
    json.back() = ']';
    writeFile(dir + "/input.json", json + "}");

    auto result =
        runQuarry(dir, "rule mark { meta: description = \"m\" strings: $m = \"MARK\" condition: $m }",
                  {"--repeat", "2", "--dump-comments"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> rows = listRows(result.out);
    ASSERT_EQ(rows.size(), 9000u);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end())) << "rows out of address order";
    EXPECT_EQ(rows.front().substr(0, 9), ":0100000\t");
    EXPECT_EQ(rows.back().substr(0, 9), ":0305DB8\t");

    // The second run finds every mark in place and adds none.
    std::vector<std::string> comments = commentLines(result.out);
    ASSERT_EQ(comments.size(), 9000u);
    for (const std::string &line : comments)
        ASSERT_EQ(line.substr(line.find('\t')), "\t#YARA: \"m\" ") << line;
}

} // namespace
