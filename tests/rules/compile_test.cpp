// Compiling rules files through the batch host: errors, warnings, includes.
#include "tests/support/batch_host.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

namespace {

using namespace testing_support;
using Lines = std::vector<std::string>;

// Each test runs once per parameter, the bit count handed to the batch host. GoogleTest builds a
// new fixture for each run, so no test sees the batch object of another.
class RuleCompilation : public testing::TestWithParam<int> {
protected:
    void SetUp() override { batch = BatchHost::overJson(dataSegmentJson(), GetParam()).runQuarry(); }

    // The name may hold a subfolder, as in "sub/leaf.yar". Tests put the returned path into the
    // lines they expect, so it must be the one the console prints.
    std::string rules(const std::string &name, const std::string &text) {
        return writeFile(batch.dir + "/" + name, text);
    }
    // Console lines after the banner of a run that compiles top.
    Lines compile(const std::string &top, bool verbose = false) {
        // A test that compiles again first empties batch.options, so that the new run does not
        // start with the options of the last one.
        batch.pickRules(top);
        if (verbose)
            batch.with({"--check", "Verbose messages=on"});
        auto result = batch.run();
        // A compile error is reported on the console, not through the exit code, so zero is
        // expected for broken rules too.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        Lines lines = result.consoleLines();
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // so do not fit a function that returns lines.
        EXPECT_TRUE(isBanner(lines, 0)) << result.out;
        return withoutTimes(lines, 2);
    }

    BatchHost batch;
};

// GoogleTest allows only letters, digits and underscores in these suffixes; the two runs of a test
// end in host64 and host32.
INSTANTIATE_TEST_SUITE_P(BothFlavours, RuleCompilation, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int> &info) {
                             return "host" + std::to_string(info.param);
                         });

TEST_P(RuleCompilation, ErrorsPrintFileLineAndReasonAndAbortBeforeTheScan) {
    const struct {
        const char *text;
        Lines block;
    } cases[] = {
        {"rule Broken {\n  condition:\n}\n", {" File: \"%\", line: 3", " Reason: \"syntax error\""}},
        // The Desc line: the rule's description, or else its first metadata entry's value.
        {"rule Undefined {\n  meta:\n    author = \"me\"\n    description = \"d\"\n  condition:\n    $a\n}\n",
         {" File: \"%\", line: 7", " Desc: \"d\"", " Reason: \"undefined string \"$a\"\""}},
        {"rule Undefined {\n  meta:\n    version = 3\n    author = \"me\"\n  condition:\n    $a\n}\n",
         {" File: \"%\", line: 7", " Desc: \"3\"", " Reason: \"undefined string \"$a\"\""}},
    };
    for (const auto &c : cases) {
        std::string path = rules("broken.yar", c.text);
        Lines expected = {"Loading rules from: \"" + path + "\"", "", " ** Rule compile ERROR: **"};
        for (std::string line : c.block) {
            // The loop variable is a copy, so replacing inside it leaves the table as it was.
            // Lines without a % go in unchanged.
            size_t at = line.find('%');
            expected.push_back(at == std::string::npos ? line : line.replace(at, 1, path));
        }
        expected.push_back("* Aborted *");
        batch.options.clear();
        // Comparing the whole list also proves that nothing follows "* Aborted *", such as a count
        // of loaded rules.
        EXPECT_EQ(compile(path), expected) << c.text;
    }
}

// Trees within the include bounds compile whole: eight files below the top one, and a wide tree
// of 16,384 small files.
TEST_P(RuleCompilation, IncludeTreesWithinTheirBoundsCompile) {
    // deep1 to deep7 each include the next file and deep8 holds the one rule, so with deep0 on top
    // the chain is nine files long.
    for (int i = 1; i <= 8; ++i)
        rules("deep" + std::to_string(i) + ".yar", i < 8
                                                       ? "include \"deep" + std::to_string(i + 1) + ".yar\"\n"
                                                       : "rule Deepest { condition: false }\n");
    std::string deep = rules("deep0.yar", "include \"deep1.yar\"\n");
    std::string wide = "";
    // 128 middle files with 128 leaves each give the 16,384 rules. The underscore keeps rule names
    // unique: without it, leaf 1, 12 and leaf 11, 2 would both be leaf112.
    for (int i = 0; i < 128; ++i) {
        std::string middle;
        for (int j = 0; j < 128; ++j) {
            std::string leaf = "leaf" + std::to_string(i) + "_" + std::to_string(j);
            rules("wide/" + leaf + ".yar", "rule " + leaf + " { condition: false }\n");
            // The path starts with wide/ although the middle file lies in that folder itself,
            // because includes are looked up from the top file's folder.
            middle += "include \"wide/" + leaf + ".yar\"\n";
        }
        rules("wide/middle" + std::to_string(i) + ".yar", middle);
        wide += "include \"wide/middle" + std::to_string(i) + ".yar\"\n";
    }
    std::string top = rules("wide.yar", wide);
    for (const auto &[path, loaded] :
         {std::pair{deep, "1 rules loaded"}, std::pair{top, "16,384 rules loaded"}}) {
        batch.options.clear();
        Lines lines = compile(path);
        // Fatal, since the next line indexes the list and a shorter one would be read past its
        // end.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], loaded) << lines[0];
    }
}

TEST_P(RuleCompilation, WarningsShowOnlyWhenVerboseAndNeverFail) {
    std::string path =
        rules("slow.yar", "rule Slow {\n  strings:\n    $a = { 00 ?? }\n  condition:\n    $a\n}\n");
    // Without verbose messages the count directly follows the "Loading rules" line, which shows
    // that no warning was printed between them.
    Lines quiet = compile(path);
    ASSERT_GE(quiet.size(), 2u);
    EXPECT_EQ(quiet[1], "1 rules loaded");

    batch.options.clear();
    Lines verbose = compile(path, true);
    ASSERT_GE(verbose.size(), 6u);
    // Elements 1 to 5 are compared, hence the minimum of six lines. The count at the end shows
    // that the rule still loaded despite its warning.
    EXPECT_EQ(Lines(verbose.begin() + 1, verbose.begin() + 6),
              (Lines{"", " Rule compile WARNING:", " File: \"" + path + "\", line: 3",
                     " Reason: \"string \"$a\" may slow down scanning\"", "1 rules loaded"}));
}

// sub/middle.yar includes "leaf.yar": the one beside the top file, not the broken one in sub/.
TEST_P(RuleCompilation, RelativeIncludesResolveAgainstTheTopFilesFolder) {
    // The detour through sub/.. shows that the path is printed as written and not shortened. Three
    // loaded rules mean Leaf, Middle and Top; picking sub/leaf.yar would give a syntax error
    // instead.
    std::string top = rules("top.yar", "include \"sub/../sub/middle.yar\"\nrule Top { condition: false }\n");
    rules("sub/middle.yar", "include \"leaf.yar\"\nrule Middle { condition: false }\n");
    rules("sub/leaf.yar", "this is not a rule\n");
    rules("leaf.yar", "rule Leaf { condition: false }\n");
    Lines lines = compile(top, true);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(
        Lines(lines.begin(), lines.begin() + 4),
        (Lines{"Loading rules from: \"" + top + "\"",
               " Include: Path: \"sub/../sub/middle.yar\", Calling rule: \"" + top + "\"",
               " Include: Path: \"leaf.yar\", Calling rule: \"sub/../sub/middle.yar\"", "3 rules loaded"}));
}

// The Include line comes before the lookup; an empty file is as unreadable as a missing one.
TEST_P(RuleCompilation, UnreadableIncludesFailTheCompile) {
    rules("empty.yar", "");
    for (const std::string name : {"empty.yar", "missing.yar"}) {
        std::string top = rules("top.yar", "include \"" + name + "\"\nrule Top { condition: true }\n");
        batch.options.clear();
        EXPECT_EQ(
            compile(top, true),
            (Lines{"Loading rules from: \"" + top + "\"",
                   " Include: Path: \"" + name + "\", Calling rule: \"" + top + "\"", "",
                   " ** Rule compile ERROR: **", " File: \"" + top + "\", line: 1",
                   " Reason: \"callback failed to provide include resource: " + name + "\"", "* Aborted *"}))
            << name;
    }
}

// The name alone has 304 characters before any folder is put in front. The run is not verbose, so
// the message about combining paths must appear without that option.
TEST_P(RuleCompilation, IncludeBeyondThePathLimitIsReported) {
    std::string name = std::string(300, 'i') + ".yar";
    std::string top = rules("top.yar", "include \"" + name + "\"\nrule Top { condition: true }\n");
    Lines lines = compile(top);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "YaraCompilerIncludesCallback: ** Failed to combine paths! **");
    EXPECT_EQ(lines[3], " ** Rule compile ERROR: **");
    EXPECT_EQ(lines.back(), "* Aborted *");
}

// The include holds the full path that writeFile returned for a file in another folder. Two loaded
// rules show that both Leaf and Top were compiled.
TEST_P(RuleCompilation, AbsoluteIncludesAreUsedAsWritten) {
    std::string leaf = rules("elsewhere/leaf.yar", "rule Leaf { condition: false }\n");
    std::string top = rules("top.yar", "include \"" + leaf + "\"\nrule Top { condition: false }\n");
    Lines lines = compile(top);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "2 rules loaded");
}

} // namespace
