// The run command driven through the batch host, in both flavours.
#include "tests/support/batch_host.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// Compiles and scans normally, but its string is not in the test segment.
const char *const NEVER_MATCHES = "rule Never { strings: $a = \"no such bytes here\" condition: $a }\n";
// Matches the segment's "QUARRY-TEST-DATA" exactly once, which is where the "Found 1 matches"
// expected below comes from.
const char *const FINDS_QUARRY =
    "rule Quarry_Text : test { meta: description = \"the word\" strings: $a = \"QUARRY\" "
    "condition: $a }\n";

// The parameter is the bitness of the host to start, so each test below runs once for 64 and once
// for 32.
class RunCommand : public testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(BothFlavours, RunCommand, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int> &info) {
                             // Gives readable test names, ending in host64 or host32 instead of an
                             // index.
                             return "host" + std::to_string(info.param);
                         });

// The code segment gives the host analysis to do, and --no-wait has the command run before that is
// finished.
TEST_P(RunCommand, RefusesWhileTheAnalysisIsBusyAndShowsNoDialog) {
    // A dialog would be cancelled and say so.
    auto result = BatchHost::overJson(codeSegmentJson(), GetParam())
                      .runQuarry()
                      .with({"--no-wait", "--cancel-dialogs", "--trace-ui"})
                      .run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = result.consoleLines();
    ASSERT_TRUE(isBanner(lines, 0)) << result.out;
    EXPECT_EQ(withoutTimes(lines, 2),
              (Lines{"Quarry: * Please wait for IDA analysis to complete first!, Aborted *", "* Aborted *"}));
    // A refused run still refreshes the views once, unlike the cancelled dialog in the next test,
    // which expects no refresh.
    EXPECT_EQ(countOf(result.err, "ui: refresh"), 1u) << result.err;
}

TEST_P(RunCommand, CancelledOptionsPrintOnlyTheBannerButLoadTheIcon) {
    auto result = BatchHost::overJson(dataSegmentJson(), GetParam())
                      .runQuarry()
                      .with({"--cancel-dialogs", "--trace-ui"})
                      .run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.size() > 2 &&
                result.out.compare(result.out.size() - 15, 15, "\n- Canceled -\n\n") == 0)
        << result.out;
    Lines lines = result.consoleLines();
    ASSERT_TRUE(isBanner(lines, 0)) << result.out;
    // The message is followed by an empty line, which shows up as the last element.
    EXPECT_EQ(withoutTimes(lines, 2), (Lines{"- Canceled -", ""}));
    // The icon is loaded although the dialog was cancelled, so loading it cannot depend on a scan
    // or on matches.
    EXPECT_EQ(countOf(result.err, "ui: load_custom_icon -> "), 1u) << result.err;
    EXPECT_EQ(countOf(result.err, "ui: refresh"), 0u) << result.err;
}

TEST_P(RunCommand, MissingRulesFileIsReportedAndAborts) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    // The session has to exist first, because the path lies in its folder. The file is never
    // written, so opening it fails with ENOENT.
    std::string missing = batch.dir + "/missing.yar";
    auto result = batch.pickRules(missing).with({"--trace-ui"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = result.consoleLines();
    ASSERT_TRUE(isBanner(lines, 0)) << result.out;
    EXPECT_EQ(withoutTimes(lines, 2),
              (Lines{"Loading rules from: \"" + missing + "\"",
                     "Quarry: ** Rules open failed with: \"No such file or directory\" **", "* Aborted *"}));
    EXPECT_EQ(countOf(result.err, "ui: refresh"), 1u) << result.err;
}

// A file with only a comment compiles without error, so the run gets as far as printing the count
// and is stopped by the zero, not by the compiler.
TEST_P(RunCommand, RulesFileWithoutRuleAbortsAfterCountingNone) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    std::string rules = writeFile(batch.dir + "/none.yar", "// nothing but a comment\n");
    auto result = batch.pickRules(rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(withoutTimes(result.consoleLines(), 2),
              (Lines{"Loading rules from: \"" + rules + "\"", "0 rules loaded",
                     "* No rules loaded, aborted *", "* Aborted *"}));
}

TEST_P(RunCommand, ScanWithoutMatchCompletesWithoutListOrRefreshWhenCommentsAreOff) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    std::string rules = writeFile(batch.dir + "/never.yar", NEVER_MATCHES);
    auto result = batch.pickRules(rules).with({"--check", "Place comments=off", "--trace-ui"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = withoutTimes(result.consoleLines(), 2);
    ASSERT_GE(lines.size(), 3u) << result.out;
    EXPECT_EQ(lines[1], "1 rules loaded");
    EXPECT_EQ(lines.back(), "Done. No rule matches found.");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "* Aborted *"), 0);
    // Looked up in the raw output, because consoleLines stops at the first list and would hide it.
    EXPECT_EQ(result.out.find("== list: "), std::string::npos);
    EXPECT_EQ(countOf(result.err, "ui: refresh"), 0u) << result.err;
}

TEST_P(RunCommand, MatchesOpenTheListAndTheFoundLineCountsThem) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    std::string rules = writeFile(batch.dir + "/quarry.yar", FINDS_QUARRY);
    auto result = batch.pickRules(rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = withoutTimes(result.consoleLines(), 2);
    ASSERT_FALSE(lines.empty()) << result.out;
    // The summary must be the last console line; its timing has already been cut off by
    // withoutTimes.
    EXPECT_EQ(lines.back(), "Quarry: Found 1 matches");
    EXPECT_NE(result.out.find("== list: { YARA Matches }"), std::string::npos);
}

// Later runs find the first run's list window open: each plays the notice sound, retires the
// held engine objects, compiles afresh and completes with its matches in that window, which it
// refreshes. Closing
// the window at the end runs term, and the host's own term after it finds nothing to release.
TEST_P(RunCommand, RunsWhileTheListIsOpenPlayTheSoundAndComplete) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    std::string rules = writeFile(batch.dir + "/quarry.yar", FINDS_QUARRY);
    // One session runs the command three times, so runs two and three meet the window that the
    // first one opened.
    auto result = batch.pickRules(rules).with({"--repeat", "3", "--trace-ui"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The bell character stands for the notice sound: none for the first run, one for each of the
    // two later runs.
    EXPECT_EQ(countOf(result.err, "\a"), 2u) << result.err;
    EXPECT_EQ(countOf(result.out, "1 rules loaded in "), 3u) << result.out;
    EXPECT_EQ(countOf(result.out, "Quarry: Found 1 matches in "), 3u) << result.out;
    EXPECT_EQ(countOf(result.out, "* Aborted *"), 0u) << result.out;
    // The host prints one list, so the later runs reused the window and did not open a second one.
    EXPECT_EQ(countOf(result.out, "== list: { YARA Matches }"), 1u) << result.out;
    // The open window hears of each later run's clear and of its refill.
    EXPECT_EQ(countOf(result.err, "ui: refresh_chooser \"{ YARA Matches }\" -> 1"), 4u) << result.err;
    // The same total without the title shows that no other chooser was refreshed. It is two later
    // runs times two refreshes, one for the clear and one for the refill.
    EXPECT_EQ(countOf(result.err, "ui: refresh_chooser"), 4u) << result.err;
    // The icon outlives the single runs: it is loaded once for all three and freed once, even
    // though term is called twice.
    EXPECT_EQ(countOf(result.err, "ui: load_custom_icon -> "), 1u) << result.err;
    EXPECT_EQ(countOf(result.err, "ui: free_custom_icon "), 1u) << result.err;
}

TEST_P(RunCommand, DefaultRulesFileIsBesideThePlugin) {
    auto result = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry().run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    Lines lines = result.consoleLines();
    ASSERT_GT(lines.size(), 2u) << result.out;
    EXPECT_EQ(lines[2],
              "Loading rules from: \"" + testing_support::pluginDir() + "/quarry_rules/default.yar\"");
}

// A rerun whose rules do not compile or hold no rule ends before the scan and leaves the list
// window open with the first run's rows and rules; the engine stays balanced to the end.
TEST_P(RunCommand, RerunWithoutUsableRulesKeepsTheOpenListAsItWas) {
    // Each case pairs the second run's rules with the message that must explain why it stopped.
    const std::pair<const char *, const char *> cases[] = {
        {"rule { condition: true }\n", " ** Rule compile ERROR: **"},
        {"// no rule\n", "* No rules loaded, aborted *"},
    };
    for (const auto &[secondRules, why] : cases) {
        // Two runs in one session, so that the second finds the first one's list open.
        BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry(2);
        std::string first = writeFile(batch.dir + "/quarry.yar", FINDS_QUARRY);
        std::string second = writeFile(batch.dir + "/second.yar", secondRules);
        // The two --ask-file answers are used in order: the first run gets the good file, the
        // second the unusable one.
        auto result =
            batch.with({"--press", "LOAD ALT RULES", "--ask-file", first, "--ask-file", second}).run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(countOf(result.out, "Quarry: Found 1 matches in "), 1u) << result.out;
        EXPECT_NE(result.out.find(std::string(why) + "\n"), std::string::npos) << result.out;
        // Only the second run aborts; the first has already reported its match.
        EXPECT_EQ(countOf(result.out, "* Aborted *\n"), 1u) << result.out;
        auto rows = result.rows();
        ASSERT_EQ(rows.size(), 1u) << result.out;
        // The last column names the rules file of the match. It must still be the first file,
        // although the path has since been set to the second.
        EXPECT_EQ(rows[0].back(), first) << "the row's rules file";
    }
}

// A picked file that cannot be taken ends the run: no other rules are scanned in its place.
TEST_P(RunCommand, PickedPathThatCannotBeTakenEndsTheRun) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    // The 260 letters exceed the limit of 259 bytes alone, however short the folder's path is.
    std::string tooLong = batch.dir + "/" + std::string(260, 'r') + ".yar";
    // The file exists and holds a valid rule, so only its name can be the cause of the refusal.
    // The message shows the bad byte escaped as \xFF.
    std::string notUtf8 = writeFile(batch.dir + "/bad\xFF.yar", "rule Any { condition: true }\n");
    const std::pair<std::string, std::string> cases[] = {
        {tooLong, "Quarry: ** Rules path too long (over 259 bytes): \"" + tooLong + "\" **"},
        {notUtf8, "Quarry: ** Rules path is not valid UTF-8: \"" + batch.dir + "/bad\\xFF.yar\" **"},
    };
    for (const auto &[path, refusal] : cases) {
        // Works on a copy, because pickRules adds options to the object and the second case would
        // otherwise inherit the first one's file.
        auto result = BatchHost(batch).pickRules(path).run();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        Lines lines = result.consoleLines();
        // Exactly four lines: the empty line, the banner, the refusal and the abort. A "Loading
        // rules from" line would mean that other rules were tried.
        ASSERT_EQ(lines.size(), 4u) << result.out;
        EXPECT_EQ(lines[2], refusal);
        EXPECT_EQ(lines[3], "* Aborted *");
    }
}

// Each run compiles the file its own dialog picked, with the options its dialog stored.
TEST_P(RunCommand, EveryRunTakesItsDialogsRulesFileAndOptions) {
    BatchHost batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry();
    // The string has one fixed byte and one wildcard, which draws a compiler warning without
    // stopping the compile.
    std::string rules = writeFile(batch.dir + "/slow.yar",
                                  "rule Slow {\n  strings:\n    $a = { 00 ?? }\n  condition:\n    $a\n}\n");
    auto result = batch.pickRules(rules).with({"--check", "Verbose messages=on", "--repeat", "2"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(countOf(result.out, "Loading rules from: \"" + rules + "\"\n"), 2u) << result.out;
    // One warning for each run shows that the second run compiled again and still had verbose
    // messages on.
    EXPECT_EQ(countOf(result.out, " Rule compile WARNING:\n"), 2u) << result.out;
}

TEST_P(RunCommand, TermBeforeAnyRunReleasesNothing) {
    // Without runQuarry the command is never started, so not even the banner is printed, and there
    // is no icon to free when the host ends.
    auto result = BatchHost::overJson(dataSegmentJson(), GetParam()).with({"--trace-ui"}).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(countOf(result.err, "ui: free_custom_icon "), 0u) << result.err;
}

} // namespace
