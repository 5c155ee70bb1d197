// term and the rules path, in process: the state they leave behind.
#include <QFile>

#include "plugin/rules_path.hpp"
#include "plugin/run_end.hpp"
#include "plugin/shell.hpp"
#include "plugin/state.hpp"
#include "results/results.hpp"
#include "rules/rules.hpp"
#include "scan/scan.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::makeTempDir;
using testing_support::writeFile;

std::u16string heldRulesPath() {
    return std::u16string(rulesPath);
}

TEST(Term, BeforeAnyRunOnlyEmptiesTheListsAndRepeatsHarmlessly) {
    matchList.push_back(MatchRecord{nullptr, 0x1000});
    (*segmentNameCache)[0x1000] = "seg";
    matchListOpen = true;
    for (int i = 0; i < 2; ++i) {
        term();
        EXPECT_EQ(engineStatus, -1);
        EXPECT_TRUE(matchList.empty());
        EXPECT_TRUE(segmentNameCache->empty());
        EXPECT_FALSE(matchListOpen);
        EXPECT_EQ(listIcon, 0);
        // The bundle registered at load is not unregistered by a term that loaded no icon.
        EXPECT_TRUE(QFile(":/template/icon.png").exists());
    }
}

// A new rule set retires the held one only when it is installed; one that is never installed
// takes its objects with it. Either way term's single finalise balances the engine.
TEST(Term, RetiredAndDiscardedRuleSetsKeepTheEngineBalanced) {
    std::string dir = makeTempDir();
    std::string one = writeFile(dir + "/one.yar", "rule One { condition: true }\n");
    std::string broken = writeFile(dir + "/broken.yar", "rule { condition: true }\n");
    for (int i = 0; i < 2; ++i) {
        NewRuleSet ruleSet;
        ASSERT_TRUE(setRulesPath(one.c_str()));
        ASSERT_TRUE(compileRuleSet(ruleSet));
        ruleSet.install();
    }
    const YR_RULES *held = compiledRules;
    {
        NewRuleSet unused;
        ASSERT_TRUE(compileRuleSet(unused));
        NewRuleSet failed;
        ASSERT_TRUE(setRulesPath(broken.c_str()));
        EXPECT_FALSE(compileRuleSet(failed));
    }
    EXPECT_EQ(compiledRules, held);
    EXPECT_EQ(compiledRules->num_rules, 1u);
    term();
    EXPECT_EQ(compiledRules, nullptr);
    EXPECT_EQ(ruleCompiler, nullptr);
    EXPECT_EQ(engineStatus, -1);
    EXPECT_EQ(yr_finalize(), ERROR_INTERNAL_FATAL_ERROR) << "an initialise was left unmatched";
}

std::vector<int> workDone;

// Work asked for while a run is under way waits for its end and then runs in the order asked;
// outside a run it runs at once.
TEST(RunEnd, WorkWaitsForTheRunsEndInOrder) {
    workDone.clear();
    whenRunEnds([] { workDone.push_back(0); });
    EXPECT_EQ(workDone, std::vector<int>{0});
    {
        RunUnderWay run;
        whenRunEnds([] { workDone.push_back(1); });
        whenRunEnds([] { workDone.push_back(2); });
        EXPECT_EQ(workDone, std::vector<int>{0});
    }
    EXPECT_EQ(workDone, (std::vector<int>{0, 1, 2}));
    { RunUnderWay run; }
    EXPECT_EQ(workDone.size(), 3u) << "work runs once";
}

TEST(RulesPath, RefusesPathsThatDoNotFitAndKeepsTheOldOne) {
    ASSERT_TRUE(setRulesPath("/rules/kept.yar"));
    const std::string tooLong = "/" + std::string(259, 'r');
    const std::string invalid = "/rules/\xff.yar";
    for (const std::string &path : {tooLong, invalid}) {
        EXPECT_FALSE(setRulesPath(path.c_str()));
        EXPECT_EQ(heldRulesPath(), u"/rules/kept.yar");
    }
    const std::string longest = "/" + std::string(258, 'r');
    EXPECT_TRUE(setRulesPath(longest.c_str()));
    EXPECT_EQ(heldRulesPath().size(), 259u);
}

// Every run starts from the default file beside the module, whatever was picked before.
TEST(RulesPath, DefaultIsRebuiltBesideTheModule) {
    ASSERT_TRUE(setRulesPath("/elsewhere/alternate.yar"));
    ASSERT_TRUE(setDefaultRulesPath());
    std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    std::string expected = self + "/quarry_rules/default.yar";
    EXPECT_EQ(heldRulesPath(), std::u16string(expected.begin(), expected.end()));
}

} // namespace
