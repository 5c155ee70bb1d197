// The segment scan as a user sees it: the batch host runs the plug-in over small databases and
// the tests read the output window, the list window and where Enter on a row leads.
#include "platform/system.hpp"
#include "tests/support/batch_host.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// A session over json that runs the plug-in with rules picked in the options dialog and no
// comments placed.
BatchHost scanSession(int bits, const std::string &json, const std::string &rules) {
    return BatchHost::overJson(json, bits)
        .with({"--check", "Place comments=off"})
        .withRulesText(rules)
        .runQuarry();
}

// The scan's own lines: from the thread-count line (after its leading blank line) to the line
// before the run's closing text.
Lines scanLines(const BatchResult &result) {
    Lines all = result.consoleLines(), kept;
    auto from = std::find_if(all.begin(), all.end(),
                             [](const std::string &l) { return l.rfind("Quarry: Using ", 0) == 0; });
    for (auto it = from; it != all.end(); ++it) {
        if (it->rfind("Quarry: Found ", 0) == 0 || it->rfind("Done. ", 0) == 0 || *it == "* Aborted *")
            break;
        kept.push_back(*it);
    }
    return kept;
}

std::string threadLine() {
    unsigned processors = platform::logicalProcessorCount();
    return processors == 1
               ? "Quarry: Using single threaded scanning."
               : "Quarry: Using up to " + std::to_string(processors) + " logical core threads for scanning.";
}

const char *const POLL_FAILED = "** ConcurrentCallbackGroup::Poll() scanning failed! HR: 0x80004005 "
                                "\"Unspecified error\", Total errors: ";

// An unnamed segment with "ABCD" at 0x10 and "WXYZ" at 0x18, a code segment with "ABCD" at
// 2, a skipped external segment and an empty one.
const char *const MIXED_SEGMENTS = R"({"segments": [
  {"type": 3, "start": "0x401000", "end": "0x401020",
   "bytes": "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 41 42 43 44 00 00 00 00 57 58 59 5A"},
  {"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x402000", "end": "0x402020",
   "bytes": "00 00 41 42 43 44"},
  {"name": "ext", "class": "XTRN", "type": 1, "start": "0x500000", "end": "0x500010"},
  {"name": "empty", "class": "DATA", "type": 3, "start": "0x600000", "end": "0x600000"}]})";

// Rules in an order that puts the later address first in the job's records.
const char *const LATE_THEN_EARLY = R"(
rule Late { meta: description = "late" strings: $w = "WXYZ" condition: $w }
rule Early { meta: description = "early" strings: $a = "ABCD" condition: $a }
)";

class SegmentScan : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(BothFlavours, SegmentScan, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int> &info) {
                             return "host" + std::to_string(info.param);
                         });

TEST_P(SegmentScan, ListsSegmentsNumbersJobsAndMergesMatchesByAddress) {
    auto result = scanSession(GetParam(), MIXED_SEGMENTS, LATE_THEN_EARLY).with({"--enter", "0"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    bool wide = GetParam() == 64;
    EXPECT_EQ(scanLines(result),
              (Lines{threadLine(), "Walking segments:",
                     wide ? " \"\", , 00000000401000 - 00000000401020, 32 bytes"
                          : " \"\", , 00401000 - 00401020, 32 bytes",
                     wide ? " \".text\", CODE, 00000000402000 - 00000000402020, 32 bytes"
                          : " \".text\", CODE, 00402000 - 00402020, 32 bytes",
                     wide ? " \"empty\", DATA, 00000000600000 - 00000000600000, 0 bytes"
                          : " \"empty\", DATA, 00600000 - 00600000, 0 bytes",
                     "", "Scanning:", " [0] \"\", 2 matches", " [1] \".text\", 1 matches", ""}))
        << result.out;

    Lines rows = result.rowLines();
    ASSERT_EQ(rows.size(), 3u) << result.out;
    const char *expected[] = {"401010\tearly", "401018\tlate", "402002\tearly"};
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << rows[i];
    EXPECT_NE(result.err.find("view: 0x401010\n"), std::string::npos) << result.err;
}

TEST_P(SegmentScan, OnlySkippedSegmentTypesMakeNoJobAndFail) {
    std::string json = R"({"segments": [)";
    int skipped[] = {1, 6, 7, 8, 10, 11, 12};
    for (int i = 0; i < 7; ++i)
        json += std::string(i ? "," : "") + R"({"name": "s", "type": )" + std::to_string(skipped[i]) +
                R"(, "start": )" + std::to_string(0x1000 * (i + 1)) + R"(, "end": )" +
                std::to_string(0x1000 * (i + 1) + 16) + "}";
    json += "]}";
    auto result = scanSession(GetParam(), json, "rule Any { condition: true }").run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(scanLines(result),
              (Lines{threadLine(), "Walking segments:", "", "Scanning:", std::string(POLL_FAILED) + "0 **"}))
        << result.out;
    EXPECT_NE(result.out.find("\n* Aborted *\n"), std::string::npos) << result.out;
    EXPECT_TRUE(result.rowLines().empty());
}

TEST_P(SegmentScan, FailingJobFailsTheWholeScan) {
    // area.scan with a width of 16 is an invalid argument (29), only in the second segment.
    const char *json = R"({"segments": [
      {"name": "one", "type": 3, "start": "0x1000", "end": "0x1010", "bytes": "41 42 43 44"},
      {"name": "two", "type": 3, "start": "0x2000", "end": "0x2010", "bytes": "42 41 44 21"}]})";
    const char *rules = R"(import "area"
rule Found { strings: $a = "ABCD" condition: $a }
rule Broken { strings: $b = "BAD!" condition: $b and area.scan(0, 16, 1, 8, "\x00\x00") == 1 })";
    auto result = scanSession(GetParam(), json, rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_FALSE(lines.empty()) << result.out;
    EXPECT_EQ(lines.back(), std::string(POLL_FAILED) + "1 **") << result.out;
    EXPECT_EQ(countOf(result.out, " [0] "), 0u) << result.out;
    EXPECT_NE(result.out.find("\n* Aborted *\n"), std::string::npos) << result.out;
    EXPECT_TRUE(result.rowLines().empty());
}

struct ThreadCase {
    const char *name;
    std::vector<std::string> prefix, options;
};

class ThreadCount : public testing::TestWithParam<ThreadCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadCount,
    testing::Values(ThreadCase{"SingleThreadedOption", {}, {"--check", "Single threaded=on"}},
                    ThreadCase{"OneProcessor", {"taskset", "-c", "0"}, {}}),
    [](const testing::TestParamInfo<ThreadCase> &info) { return info.param.name; });

TEST_P(ThreadCount, OneThreadScansWithTheSameResults) {
    BatchHost scan = scanSession(64, MIXED_SEGMENTS, LATE_THEN_EARLY);
    scan.launcher = GetParam().prefix;
    auto result = scan.with(GetParam().options).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_GT(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0], "Quarry: Using single threaded scanning.");
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{" [0] \"\", 2 matches", " [1] \".text\", 1 matches", ""}));
    EXPECT_EQ(result.rowLines().size(), 3u);
}

// console.log runs only where the string matched, in segment "two". Its text would crash or
// change if it were used as a format.
const char *const TWO_SEGMENTS = R"({"segments": [
  {"name": "one", "type": 3, "start": "0x1000", "end": "0x1010", "bytes": "00"},
  {"name": "two", "type": 3, "start": "0x2000", "end": "0x2010", "bytes": "41 42 43 44"}]})";
const char *const LOGGING_RULE = R"(import "console"
rule Logs { strings: $a = "ABCD" condition: $a and console.log("100% sure %s %n") })";

TEST(SegmentScanMessages, VerboseConsoleLinesFollowTheirSegmentLine) {
    auto result = scanSession(64, TWO_SEGMENTS, LOGGING_RULE).with({"--check", "Verbose messages=on"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    auto at = std::find(lines.begin(), lines.end(), " [0] \"one\"");
    ASSERT_NE(at, lines.end()) << result.out;
    EXPECT_EQ(Lines(at, lines.end()),
              (Lines{" [0] \"one\"", " [1] \"two\", 1 matches", "Console: \"100% sure %s %n\"", " ", "",
                     "Destructing ConcurrentCallbackGroup object."}))
        << result.out;
}

TEST(SegmentScanMessages, ConsoleLinesNeedVerboseMessages) {
    auto result = scanSession(64, TWO_SEGMENTS, LOGGING_RULE).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_GT(lines.size(), 3u) << result.out;
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()), (Lines{" [0] \"one\"", " [1] \"two\", 1 matches", ""}));
    EXPECT_EQ(countOf(result.out, "Console:"), 0u);
}

TEST(SegmentScanMessages, TooManyMatchesWarnOnceAndPrivateStringsRecordNothing) {
    // 1.1 MB of zeros: the one-byte private string reaches the engine's limit of 1,000,000.
    const char *json = R"({"segments": [
      {"name": "zeros", "type": 3, "start": "0x100000", "end": "0x219999"}]})";
    const char *rules = "rule Zeros { strings: $z = { 00 } private condition: $z }";
    auto result = scanSession(64, json, rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_GT(lines.size(), 4u) << result.out;
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{" [0] \"zeros\"", "* Warning: Rule \"Zeros\" exceeded max match count *", " ", ""}));
    EXPECT_EQ(countOf(result.out, "exceeded max match count"), 1u);
    EXPECT_TRUE(result.rowLines().empty());
}

TEST(SegmentScanRecords, EveryMatchOfEveryPublicStringOfAPublicRuleIsRecorded) {
    const char *json = R"({"segments": [{"name": "d", "type": 3, "start": "0x1000", "end": "0x1020",
      "bytes": "41 41 41 00 41 41 41 00 41 41 41 00 42 42 42 00 43 43 43 00"}]})";
    const char *rules = R"(
rule Hidden { meta: description = "hidden" strings: $c = "CCC" condition: $c }
private rule Helper { strings: $c = "CCC" condition: $c }
rule Shown { meta: description = "shown" strings: $a = "AAA" $b = "BBB" $p = "CCC" private
             condition: all of them and Helper }
rule SizeOnly { meta: description = "size only" condition: filesize == 32 })";
    auto result = scanSession(64, json, rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines rows = result.rowLines();
    size_t shown = std::count_if(rows.begin(), rows.end(), [](const std::string &r) {
        return r.find("\tshown\t") != std::string::npos;
    });
    EXPECT_EQ(shown, 4u) << result.out;       // three of $a, one of $b; none of the private $p
    EXPECT_EQ(rows.size(), 5u) << result.out; // and Hidden's one; nothing of Helper or SizeOnly
    EXPECT_EQ(countOf(result.out, "size only"), 0u);
}

// The user presses CANCEL as the wait box opens; the scan sees it at its next due poll.
TEST(SegmentScanCancel, CancelWhileWalkingStopsTheWalk) {
    // Tens of thousands of segments: listing them takes far longer than one poll period.
    std::string json = R"({"segments": [)";
    const int segments = 30000;
    for (int i = 0; i < segments; ++i)
        json += std::string(i ? "," : "") + R"({"name": "s", "type": 3, "start": )" +
                std::to_string(0x100000 + i * 0x100) + R"(, "end": )" +
                std::to_string(0x100000 + i * 0x100 + 16) + "}";
    json += "]}";
    auto result = scanSession(64, json, "rule Any { strings: $a = \"ABCD\" condition: $a }")
                      .with({"--cancel-progress", "0"})
                      .run(600); // the first load of that many segments takes a minute under a sanitizer
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_GT(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[1], "Walking segments:");
    size_t listed = lines.size() - 2;
    EXPECT_GT(listed, 0u);
    EXPECT_LT(listed, size_t(segments));
    EXPECT_EQ(countOf(result.out, "Scanning:"), 0u);
    EXPECT_NE(result.out.find("\n* Aborted *\n"), std::string::npos) << result.out;
}

// A condition that never ends by itself: 2^63 rounds over the segment's bytes.
const char *const ENDLESS_RULE =
    "rule Endless { condition: for all i in (0..0x7fffffffffffffff) : (uint8(i % filesize) == 0) }";
const char *const ONE_MEGABYTE =
    R"({"segments": [{"name": "big", "type": 3, "start": "0x1000000", "end": "0x1100000"}]})";

// The cancel comes as the scan begins, whatever the machine's speed: the host cancels the box while
// the "Scanning:" line is written.
TEST(SegmentScanCancel, CancelWhileScanningEndsTheRunningScanAndWritesNoReport) {
    auto result =
        scanSession(64, ONE_MEGABYTE, ENDLESS_RULE).with({"--cancel-progress-on", "Scanning:"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_FALSE(lines.empty()) << result.out;
    EXPECT_EQ(lines.back(), "Scanning:") << result.out;
    EXPECT_NE(result.out.find("\n* Aborted *\n"), std::string::npos) << result.out;
    EXPECT_TRUE(result.rowLines().empty());
}

// The user's cancel some time into the scan, in both flavours: every running scan ends, with many
// threads and with one.
TEST_P(SegmentScan, CancelEndsScansThatWouldNeverEnd) {
    std::string json = R"({"segments": [)";
    for (int i = 0; i < 4; ++i)
        json += std::string(i ? "," : "") + R"({"name": "s", "type": 3, "start": )" +
                std::to_string(0x100000 * (i + 1)) + R"(, "end": )" +
                std::to_string(0x100000 * (i + 1) + 0x10000) + "}";
    json += "]}";
    for (const char *single : {"Single threaded=off", "Single threaded=on"}) {
        auto result = scanSession(GetParam(), json, ENDLESS_RULE)
                          .with({"--check", single, "--cancel-progress", "300"})
                          .run(60);
        ASSERT_EQ(result.exitCode, 0) << single << "\n" << result.err;
        EXPECT_NE(result.out.find("\n* Aborted *\n"), std::string::npos) << single << "\n" << result.out;
        EXPECT_EQ(countOf(result.out, " [0] "), 0u) << result.out;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // their shadow memory needs terabytes
TEST(SegmentScanMemory, SegmentsLargerTogetherThanTheMemoryLeftAreScannedWithTheSameResults) {
    // 16 segments of 32 MB, each with marks near both ends, scanned by one thread where the host
    // may take only 448 MB more than nothing: half a gigabyte of copies could not exist at once.
    const size_t segmentBytes = size_t(32) << 20;
    std::string bytes(segmentBytes, '\0');
    bytes.replace(0x100, 8, "QRRYMARK");
    bytes.replace(segmentBytes - 16, 8, "QRRYMARK");
    std::string json = R"({"segments": [)";
    for (int i = 0; i < 16; ++i)
        json += std::string(i ? "," : "") + R"({"name": "part)" + std::to_string(i) +
                R"(", "type": 3, "start": )" + std::to_string(0x10000000 + i * segmentBytes) +
                R"(, "end": )" + std::to_string(0x10000000 + (i + 1) * segmentBytes) +
                R"(, "file": {"path": "marks.bin"}})";
    json += "]}";
    BatchHost scan = scanSession(
        64, json, R"(rule Mark { meta: description = "mark" strings: $m = "QRRYMARK" condition: $m })");
    writeFile(scan.dir + "/marks.bin", bytes);
    scan.with({"--check", "Single threaded=on"});

    auto free = scan.run(); // builds the database and scans it without a limit
    ASSERT_EQ(free.exitCode, 0) << free.err;
    ASSERT_EQ(free.rowLines().size(), 32u) << free.out;
    // Fewer malloc arenas: their reserved address space would count against the limit.
    scan.launcher = {"env", "MALLOC_ARENA_MAX=2", "prlimit", "--as=" + std::to_string(448u << 20), "--"};
    auto limited = scan.run();
    ASSERT_EQ(limited.exitCode, 0) << limited.err;
    EXPECT_EQ(scanLines(limited), scanLines(free)) << limited.out;
    EXPECT_EQ(limited.rowLines(), free.rowLines());
}
#endif

// One thread keeps two copies at once, so the third and fourth segments are copied into the
// memory of the first two, which held marks: where they have no bytes they must read as 0, in a
// whole segment (z1) and in the last megabyte of one (z2).
TEST(SegmentScanMemory, ReusedCopyMemoryHoldsNothingOfTheSegmentBefore) {
    const size_t segmentBytes = size_t(4) << 20, markEvery = size_t(64) << 10;
    std::string marks(segmentBytes, '\0');
    for (size_t at = 0; at < segmentBytes; at += markEvery)
        marks.replace(at, 8, "QRRYMARK");
    std::string json = R"({"segments": [)";
    const char *names[] = {"m1", "m2", "z1", "z2"};
    for (int i = 0; i < 4; ++i) {
        std::string start = std::to_string(0x10000000 + i * segmentBytes);
        std::string end = std::to_string(0x10000000 + (i + 1) * segmentBytes);
        std::string file = i < 2    ? R"(, "file": {"path": "marks.bin"})"
                           : i == 3 ? R"(, "file": {"path": "part.bin"})"
                                    : "";
        json += std::string(i ? "," : "") + R"({"name": ")" + names[i] + R"(", "type": 3, "start": )" +
                start + R"(, "end": )" + end + file + "}";
    }
    json += "]}";
    BatchHost scan = scanSession(64, json, R"(rule Mark { strings: $m = "QRRYMARK" condition: $m })");
    writeFile(scan.dir + "/marks.bin", marks);
    writeFile(scan.dir + "/part.bin", marks.substr(0, segmentBytes - (size_t(1) << 20)));
    auto result = scan.with({"--check", "Single threaded=on"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_GT(lines.size(), 5u) << result.out;
    EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
              (Lines{" [0] \"m1\", 64 matches", " [1] \"m2\", 64 matches", " [2] \"z1\"",
                     " [3] \"z2\", 48 matches", ""}))
        << result.out;
}

// 200 GB without a byte in the database cost no memory, but their copy needs address space: under
// a limit on it the scan is refused before any copy is made.
TEST(SegmentScanFailure, CopiesBeyondTheAddressSpaceLimitAreRefusedBeforeCopying) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more address space than the limit leaves";
#endif
    const char *json =
        R"({"segments": [{"name": "huge", "type": 3, "start": "0x100000000", "end": "0x3300000000"}]})";
    BatchHost scan = scanSession(64, json, "rule Any { condition: true }");
    scan.launcher = {"prlimit", "--as=" + std::to_string(uint64_t(16) << 30), "--"};
    auto result = scan.run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = scanLines(result);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[0], threadLine());
    EXPECT_EQ(lines[1].rfind("Quarry: ** The segment copies need 200 GB of address space, only ", 0), 0u)
        << result.out;
    EXPECT_NE(result.out.find("\n* Aborted *\n"), std::string::npos) << result.out;
}

} // namespace
