// The plug-in built against the published SDK, loaded by our host: the batch host's main
// scenarios give what our own build gives, byte for byte but for timings and the plug-in's folder.
#include "tests/support/batch_host.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>

namespace {

using namespace testing_support;

// The folder is fixed at build time. It is passed to the host as the plug-in folder and replaced
// in the output before comparing.
const std::string PUBLISHED_DIR = QUARRY_PUBLISHED_PLUGIN_DIR;

const char *const FINDS_QUARRY = "rule Quarry_Text : test { meta: description = \"the word\" "
                                 "strings: $a = \"QUARRY\" condition: $a }\n";

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot be replaced again without end. The searched text must not be empty, as that would match
// at every position.
void replaceAll(std::string &text, const std::string &what, const std::string &with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// Timings vary between runs; each session has a folder of its own, the published plug-in too.
std::string comparable(std::string text, const BatchHost &batch) {
    // Removes the whole " in T" part wherever it stands, so a timing may even change its unit
    // between the two runs.
    static const std::regex timed(R"( in \d+\.\d+(ms| seconds| minutes| hours))");
    text = std::regex_replace(text, timed, "");
    replaceAll(text, batch.dir, "SESSION");
    replaceAll(text, PUBLISHED_DIR, testing_support::pluginDir());
    return text;
}

struct Scenario {
    const char *name;
    std::function<BatchHost()> session; // a new folder each time: each build gets its own database
    std::vector<const char *> shows;    // in the output of both
};

BatchHost overData(std::vector<std::string> options) {
    return BatchHost::overJson(dataSegmentJson()).runQuarry().with(std::move(options));
}

// Takes the session by value, writes the rules into that session's own folder and returns the
// extended copy.
BatchHost withRules(BatchHost batch, const std::string &rules) {
    std::string path = writeFile(batch.dir + "/rules.yar", rules);
    return batch.pickRules(path);
}

// The lambdas run only when a test calls them, so listing the scenarios creates no folders.
const Scenario SCENARIOS[] = {
    {"real_elf_with_the_default_rules",
     [] {
         // The empty JSON input serves only to get a session folder; the input is then pointed at
         // the sample program.
         BatchHost batch = BatchHost::overJson("{}").runQuarry();
         batch.input = testing_support::buildDir() + "/samples/quarry-sample";
         return batch.with({"--dump-comments", "--trace-ui", "--enter", "0"});
     },
     {"== list: { YARA Matches }", ".rodata:", "\t#YARA: \"", "ui: jumpto 0x"}},
    {"alternate_rules_run_twice_while_the_list_is_open",
     [] {
         return withRules(overData({"--repeat", "2", "--dump-comments", "--trace-ui"}), FINDS_QUARRY);
     },
     {"Quarry: Found 1 matches", ".data:01000\tthe word\ttest", "0x1000\t#YARA: \"the word\" ",
      "ui: choose \"{ YARA Matches }\" -> -3"}},
    {"cancel_while_scanning",
     [] {
         // The segment spans 0x400000 bytes, 4 MiB, and the rule may pass over them four times.
         // That keeps the scan busy long enough for the cancel to arrive during it.
         BatchHost batch =
             BatchHost::overJson(
                 R"({"segments": [{"name": "big", "type": 3, "start": "0x1000000", "end": "0x1400000"}]})")
                 .runQuarry();
         return withRules(batch.with({"--cancel-progress", "0"}),
                          "rule Slow { condition: for all k in (0..3) : "
                          "(for all i in (0..filesize - 1) : (uint8(i) == 0)) }");
     },
     {"Scanning:\n", "\n* Aborted *\n"}},
    {"rules_that_do_not_compile",
     [] { return withRules(overData({"--dump-comments"}), "rule Broken { condition: }\n"); },
     {" ** Rule compile ERROR: **", "* Aborted *"}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the object's raw bytes.
void PrintTo(const Scenario &scenario, std::ostream *os) {
    *os << scenario.name;
}

class PublishedSdkPlugin : public testing::TestWithParam<Scenario> {};

// The scenario name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Scenarios, PublishedSdkPlugin, testing::ValuesIn(SCENARIOS),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(PublishedSdkPlugin, RunsAsOurOwnBuildDoes) {
    const Scenario &scenario = GetParam();
    BatchHost own = scenario.session();
    BatchHost published = scenario.session().with({"--plugins", PUBLISHED_DIR});
    ProcessResult ownRun = own.run();
    ProcessResult publishedRun = published.run();
    ASSERT_EQ(ownRun.exitCode, 0) << ownRun.err;
    ASSERT_EQ(publishedRun.exitCode, 0) << publishedRun.err;
    // Searching our own build's output is enough, since the comparisons below hold the other one
    // to the same text. It also keeps two equally empty outputs from passing.
    const std::string shown = ownRun.out + ownRun.err;
    for (const char *text : scenario.shows)
        EXPECT_NE(shown.find(text), std::string::npos) << "no \"" << text << "\" in\n" << shown;
    // Each output is normalised with its own session, because the folder names differ.
    EXPECT_EQ(comparable(publishedRun.out, published), comparable(ownRun.out, own));
    EXPECT_EQ(comparable(publishedRun.err, published), comparable(ownRun.err, own));
}

} // namespace
