// The library compiles cleanly, from the source tree and from the copy installed beside the plug-ins,
// and every rule carries what the match list shows of it.
#include <cstring>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/engine_harness.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

using namespace engine_harness;

namespace {

std::string sourceLibrary() {
    return testing_support::sourceDir() + "/rules/library/default.yar";
}
std::string installedLibrary() {
    return testing_support::pluginDir() + "/quarry_rules/default.yar";
}

std::vector<std::string> ruleNames(YR_RULES *rules) {
    std::vector<std::string> names;
    for (const YR_RULE *rule : allRules(rules))
        names.push_back(rule->identifier);
    return names;
}

std::string joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines)
        text += line + "\n";
    return text;
}

TEST(RuleLibrary, SourceAndInstalledCopyCompileWithoutWarningsToTheSameRules) {
    Compiled source = compileRulesFile(sourceLibrary());
    Compiled installed = compileRulesFile(installedLibrary());
    for (const Compiled *compiled : {&source, &installed}) {
        EXPECT_TRUE(compiled->errors.empty()) << joined(compiled->errors);
        EXPECT_TRUE(compiled->warnings.empty()) << joined(compiled->warnings);
        ASSERT_NE(compiled->rules, nullptr);
    }
    EXPECT_EQ(ruleNames(source.rules.get()), ruleNames(installed.rules.get()));
}

TEST(RuleLibrary, EveryRuleHasADescriptionFirstAndTags) {
    Compiled compiled = compileRulesFile(sourceLibrary());
    ASSERT_NE(compiled.rules, nullptr) << joined(compiled.errors);
    for (const YR_RULE *rule : allRules(compiled.rules.get())) {
        SCOPED_TRACE(rule->identifier);
        const YR_META *meta = rule->metas;
        ASSERT_NE(meta, nullptr);
        EXPECT_STREQ(meta->identifier, "description");
        EXPECT_EQ(meta->type, META_TYPE_STRING);
        EXPECT_GT(std::strlen(meta->string), 0u);
        EXPECT_TRUE(rule->tags != nullptr && rule->tags[0] != '\0');
    }
}

// The committed rules and sample sources are what the generator writes, and the generator's
// constants pass their known-answer checks (it fails before writing anything otherwise).
TEST(RuleLibrary, GeneratedFilesAreUpToDate) {
    const std::string python = "/usr/bin/python3";
    if (access(python.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no python3";
    auto result = testing_support::runProcess(
        {python, "-B", testing_support::sourceDir() + "/rules/library/tools/generate.py", "--check"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

} // namespace
