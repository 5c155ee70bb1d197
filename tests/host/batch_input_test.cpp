// Bad command lines and bad inputs: one clear line, a non-zero exit, no database.
#include "tests/host/batch_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace batch_test;

struct BadInput {
    const char *name;
    int bits;
    const char *content; // null: the file does not exist
    // A piece of text the error line must hold, not the whole line.
    const char *says;
};

class BadInputs : public testing::TestWithParam<BadInput> {};

// Runs the host on one input and checks what it leaves behind: exit code 1, a single line on
// stderr with the host's prefix and the case's text, nothing on stdout, and neither the database
// nor a file of that name with .new added.
TEST_P(BadInputs, EndWithOneLineAndNoDatabase) {
    const BadInput &c = GetParam();
    std::string dir = testing_support::makeTempDir(), input = dir + "/input.json", db = dir + "/input.qdb";
    // Without content the path is passed on but nothing exists there.
    if (c.content)
        testing_support::writeFile(input, c.content);
    ProcessResult r = runHost(c.bits, {"--db", db, input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(testing_support::splitLines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "quarry-host: ")) << r.err;
    EXPECT_TRUE(contains(r.err, c.says)) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(exists(db));
    EXPECT_FALSE(exists(db + ".new"));
}

// Ends are exclusive: in "overlap", 0 to 8 and 4 to 9 share addresses 4 to 7. In "wide_for_32" the
// segment's last address, 0xFFFFFFFF, still fits 32 bits, but its end, 0x100000000, does not, and
// that is enough to refuse it. In "far_for_32" the start is already too wide.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputs,
    testing::Values(
        BadInput{"missing", 64, nullptr, "input.json"},
        BadInput{"malformed", 64, "{\"segments\": [", "malformed"},
        BadInput{
            "overlap", 64,
            R"({"segments": [{"type": 3, "start": 0, "end": 8}, {"name": "b", "type": 3, "start": 4, "end": 9}]})",
            "overlap"},
        BadInput{"item_outside", 64, R"({"segments": [{"type": 3, "start": 0, "end": 8}],
                  "items": [{"ea": 9, "size": 1, "kind": "data"}]})",
                 "items[0]"},
        BadInput{
            "wide_for_32", 32,
            R"({"segments": [{"name": "high", "type": 3, "start": "0xFFFFFFF0", "end": "0x100000000"}]})",
            "segment high end at 0x100000000 does not fit 32-bit addresses"},
        BadInput{
            "far_for_32", 32,
            R"({"segments": [{"name": "far", "type": 3, "start": "0x140000000", "end": "0x140000010"}]})",
            "does not fit 32-bit addresses"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Inputs, The64BitHostTakesWideAddresses) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(dir + "/wide.json", R"({"segments": [{"name": "far", "type": 3,
        "start": "0xFFFFFFFF00000000", "end": "0xFFFFFFFF00000010", "bytes": "5a"}]})");
    // The dump action makes the probe print the segments, so the check reads the addresses back
    // through the plug-in, with all 16 digits kept.
    ProcessResult r = runHost(64, {"--db", dir + "/wide.qdb", "--run", "Probe", dir + "/wide.json"}, "dump");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "seg 0 FFFFFFFF00000000-FFFFFFFF00000010 type=3 name=\"far\"(3)")) << r.out;
}

TEST(Inputs, AFileThatIsNoDatabaseOfOursIsRefused) {
    Sample s;
    // Put at the path that args() passes as --db, so the host meets an existing file there instead
    // of creating one.
    testing_support::writeFile(s.db, "rubbish that is no database");
    ProcessResult r = runHost(64, s.args());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, s.db + " is not a Quarry database")) << r.err;
    // Refusing is not enough: the file must keep its content, since it may be something the user
    // needs.
    EXPECT_EQ(testing_support::readFile(s.db), "rubbish that is no database");
}

TEST(CommandLine, Errors) {
    struct Case {
        std::vector<std::string> args;
        const char *says;
    } cases[] = {
        {{"--batch"}, "no INPUT given"},
        {{"--batch", "--frobnicate", "x"}, "unknown option --frobnicate"},
        {{"--batch", "x", "--db"}, "--db needs a value"},
        {{"--batch", "--repeat", "many", "x"}, "--repeat: \"many\" is not a number"},
        {{"--batch", "--check", "Alpha", "x"}, "--check: \"Alpha\" is not TEXT=on or TEXT=off"},
        {{"--batch", "--select", "1,2", "x"}, "--select needs --enter"},
    };
    for (const Case &c : cases) {
        // Built by hand because runHost() adds options of its own, which would mix with the
        // command line under test.
        std::vector<std::string> argv = {testing_support::hostPath(64)};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = testing_support::runProcess(argv);
        // A bad command line exits with 2, a bad input with 1.
        EXPECT_EQ(r.exitCode, 2) << c.says;
        EXPECT_TRUE(contains(r.err, c.says)) << r.err;
        EXPECT_EQ(testing_support::splitLines(r.err).size(), 1u) << r.err;
    }
}

} // namespace
