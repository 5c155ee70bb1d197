// What the batch host keeps in a database: its contents as the plug-in sees them, comments
// across sessions, and a killed run.
#include "tests/host/batch_fixture.hpp"

#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace batch_test;

// Each test runs the host as a process of its own, gives the Probe plug-in a script of commands
// separated by semicolons, and compares what was printed and how the process ended. What one run
// stores is checked by later runs on the same database, so the order of the runs matters. The
// tests of this class run once with 64 and once with 32, while the plain Database tests use 64
// only.
class DatabaseInBothFlavours : public testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Hosts, DatabaseInBothFlavours, testing::Values(64, 32),
                         [](const auto &info) { return "bits" + std::to_string(info.param); });

// Every segment type by number or name, an empty segment, a segment without name or class, one
// whose bytes stop short, and items of both kinds.
const char *allTypes = R"({
  "segments": [
    {"name": "norm", "class": "C0", "type": 0, "start": 0, "end": 2, "bytes": "aa bb"},
    {"name": "xtrn", "class": "XTRN", "type": "SEG_XTRN", "start": 2, "end": 3},
    {"name": "code", "class": "CODE", "type": "SEG_CODE", "start": 16, "end": 24, "bytes": "90 91 92 93 94"},
    {"type": "SEG_DATA", "start": 32, "end": 36, "bytes": "01020304"},
    {"name": "imp", "class": "", "type": 4, "start": 36, "end": 37},
    {"name": "grp", "type": "SEG_GRP", "start": 37, "end": 38},
    {"name": "null", "type": "SEG_NULL", "start": 48, "end": 48},
    {"name": "undf", "type": 8, "start": 48, "end": 49},
    {"name": "bss", "class": "BSS", "type": "SEG_BSS", "start": 64, "end": 80},
    {"name": "abs", "type": "SEG_ABSSYM", "start": 80, "end": 81},
    {"name": "comm", "type": 11, "start": 81, "end": 82},
    {"name": "imem", "type": "SEG_IMEM", "start": "0xFFFFFF00", "end": "0xFFFFFF02", "bytes": "7f"}
  ],
  "items": [{"ea": 17, "size": 3, "kind": "code"}, {"ea": 32, "size": 4, "kind": "data"}]
})";

TEST_P(DatabaseInBothFlavours, SegmentsBytesAndItemsAsThePluginSeesThem) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/types.json", allTypes);
    // The item addresses are decimal here but print in hex. They probe the edges of the items: 16
    // lies just before the code item, 17 is its head, 19 its last byte and 20 just past it; 34 is
    // inside the data item at 32. Address 2 has no bytes given, 100 is in no segment, and
    // 0xFFFFFF01 lies past the one byte given for its segment.
    ProcessResult r = runHost(GetParam(), {"--db", dir + "/t.qdb", "--run", "Probe", dir + "/types.json"},
                              "dump;item:16;item:17;item:19;item:20;item:34;item:2;item:100;item:0xFFFFFF01");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // In the item lines, full is flags plus the byte's value: at 0x11, 700 and 91 give 791. An
    // address without a given byte has 0 for both, although the dump shows such bytes as 00.
    // Inside an item, size counts what is left of it: 0x22 in the item 0x20-0x24 gives 2. Outside
    // every segment head is all ones, so its width differs between 64 and 32. The dump stops after
    // 8 bytes, as the 16-byte bss shows.
    EXPECT_EQ(r.out,
              "probe: init\nprobe: run 1\n"
              "seg 0 0-2 type=0 name=\"norm\"(4) class=\"C0\"(2) same=1 getseg=1 bytes=AABB\n"
              "seg 1 2-3 type=1 name=\"xtrn\"(4) class=\"XTRN\"(4) same=1 getseg=1 bytes=00\n"
              "seg 2 10-18 type=2 name=\"code\"(4) class=\"CODE\"(4) same=1 getseg=1 bytes=9091929394000000\n"
              "seg 3 20-24 type=3 name=\"\"(0) class=\"\"(0) same=1 getseg=1 bytes=01020304\n"
              "seg 4 24-25 type=4 name=\"imp\"(3) class=\"\"(0) same=1 getseg=1 bytes=00\n"
              "seg 5 25-26 type=6 name=\"grp\"(3) class=\"\"(0) same=1 getseg=1 bytes=00\n"
              "seg 6 30-30 type=7 name=\"null\"(4) class=\"\"(0) same=1 getseg=1 bytes=\n"
              "seg 7 30-31 type=8 name=\"undf\"(4) class=\"\"(0) same=1 getseg=1 bytes=00\n"
              "seg 8 40-50 type=9 name=\"bss\"(3) class=\"BSS\"(3) same=1 getseg=1 bytes=0000000000000000\n"
              "seg 9 50-51 type=10 name=\"abs\"(3) class=\"\"(0) same=1 getseg=1 bytes=00\n"
              "seg 10 51-52 type=11 name=\"comm\"(4) class=\"\"(0) same=1 getseg=1 bytes=00\n"
              "seg 11 FFFFFF00-FFFFFF02 type=12 name=\"imem\"(4) class=\"\"(0) same=1 getseg=1 bytes=7F00\n"
              "segs 12 getnseg(-1)=0 getnseg(qty)=0\n"
              "item 10 flags=100 full=190 head=10 size=1\n"
              "item 11 flags=700 full=791 head=11 size=3\n"
              "item 13 flags=300 full=393 head=11 size=1\n"
              "item 14 flags=100 full=194 head=14 size=1\n"
              "item 22 flags=300 full=303 head=20 size=2\n"
              "item 2 flags=0 full=0 head=2 size=1\n"
              "item 64 flags=0 full=0 head=" +
                  std::string(GetParam() == 64 ? "FFFFFFFFFFFFFFFF" : "FFFFFFFF") +
                  " size=1\n"
                  "item FFFFFF01 flags=0 full=0 head=FFFFFF01 size=1\n"
                  "probe: term\nprobe: unloaded\n");
}

TEST_P(DatabaseInBothFlavours, CommentsSurviveReopeningTheDatabase) {
    Sample s;
    // cmt sets the repeatable comment and rcmt the regular one. The empty text at 0x402000 removes
    // the comment there and still reports 1; the address refused at the end reports 0.
    ProcessResult r = runHost(GetParam(), s.args({"--run", "Probe"}),
                              "cmt:0x401000=line one\nline \\two;rcmt:0x401004=regular;cmt:0x402000=;"
                              "cmt:0x500000=outside");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "probe: set_cmt 401000 1\nprobe: set_cmt 401004 1\nprobe: set_cmt 402000 1\n"
                                "probe: set_cmt 500000 0\n"))
        << r.out;

    // Reopened through the input (the existing database is used) and as the database itself.
    for (const std::string &input : {s.json, s.db}) {
        r = runHost(GetParam(), {"--db", s.db, "--run", "Probe", "--dump-comments", input},
                    "cmts:0x401000;cmts:0x401004;cmts:0x402000");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The number in parentheses is the comment's length, -1 when there is none: 8 characters,
        // a newline and 9 more make 18.
        EXPECT_TRUE(contains(r.out, "cmt 401000 rpt=\"line one\nline \\two\"(18) reg=\"\"(-1)\n"
                                    "cmt 401004 rpt=\"\"(-1) reg=\"regular\"(7)\n"
                                    "cmt 402000 rpt=\"\"(-1) reg=\"\"(-1)\n"))
            << r.out;
        // The comment dump, printed after the plug-in is unloaded, writes a newline as \n and
        // doubles a backslash, so a comment stays on one line.
        EXPECT_TRUE(contains(r.out, "probe: unloaded\n0x401000\tline one\\nline \\\\two\n")) << r.out;
    }
}

TEST(Database, NewDbRebuildsFromTheInput) {
    Sample s;
    runHost(64, s.args({"--run", "Probe"}), "cmt:0x401000=mine");
    // Without --new-db the database left by the first run is opened, so both its comment and the
    // one from the input must be listed.
    ProcessResult r = runHost(64, s.args({"--dump-comments"}));
    EXPECT_TRUE(contains(r.err, "opening the existing database " + s.db)) << r.err;
    EXPECT_TRUE(contains(r.out, "0x401000\tmine\n0x402000\tfrom the input\n")) << r.out;
    r = runHost(64, s.args({"--new-db", "--dump-comments"}));
    // "unloaded" directly followed by 0x402000 shows that no comment at a lower address is left.
    EXPECT_TRUE(contains(r.out, "unloaded\n0x402000\tfrom the input\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "mine")) << r.out;
}

TEST(Database, AHostKilledDuringARunLeavesTheDatabaseAsBeforeThatRun) {
    Sample s;
    ProcessResult r = runHost(64, s.args({"--run", "Probe"}), "cmt:0x401000=kept");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Adds one comment and removes another before the kill, so both kinds of change are pending
    // when the process dies.
    r = runHost(64, s.args({"--run", "Probe"}), "cmt:0x401004=lost;cmt:0x402000=;kill");
    // A run that ended normally would keep its changes and prove nothing here.
    ASSERT_EQ(r.signal, SIGKILL);
    r = runHost(64, s.args({"--dump-comments"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The comment at 0x402000 must be back, and the one kept by the earlier, completed run must
    // still be there.
    EXPECT_TRUE(contains(r.out, "unloaded\n0x401000\tkept\n0x402000\tfrom the input\n")) << r.out;
    EXPECT_FALSE(contains(r.out, "lost")) << r.out;
}

} // namespace
