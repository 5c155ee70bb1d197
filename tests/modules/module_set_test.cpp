// The engine offers exactly the modules tests, math, time, console and area.
#include "tests/support/engine_harness.hpp"

#include <gtest/gtest.h>

namespace engine_test {

using namespace engine_harness;
namespace {

// The condition is always true, so a match depends on nothing but the import.
std::string importing(const std::string &module) {
    return "import \"" + module + "\"\nrule imported { condition: true }\n";
}

class KeptModule : public ::testing::TestWithParam<const char *> {};

TEST_P(KeptModule, ImportsAndLoadsInEveryScan) {
    Compiled compiled = compileRules(importing(GetParam()));
    ASSERT_TRUE(compiled.rules) << (compiled.errors.empty() ? "" : compiled.errors.front());
    // Each scan loads the module again after the previous scan unloaded it.
    for (int scan = 0; scan < 2; scan++) {
        // The bytes are arbitrary: the rule has no strings, so only loading the module can make
        // this scan fail.
        ScanOutcome outcome = scanBuffer(compiled.rules.get(), {1, 2, 3});
        EXPECT_EQ(outcome.code, ERROR_SUCCESS);
        EXPECT_EQ(outcome.matching, std::vector<std::string>{"imported"});
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, KeptModule, ::testing::Values("tests", "math", "time", "console", "area"));

class ExcludedModule : public ::testing::TestWithParam<const char *> {};

TEST_P(ExcludedModule, FailsWithTheEnginesOwnError) {
    Compiled compiled = compileRules(importing(GetParam()));
    EXPECT_FALSE(compiled.rules);
    // Compares the whole list, so a second message fails the test as much as a different wording
    // would.
    EXPECT_EQ(compiled.errors,
              std::vector<std::string>{"unknown module \"" + std::string(GetParam()) + "\""});
}

INSTANTIATE_TEST_SUITE_P(Engine, ExcludedModule,
                         ::testing::Values("pe", "elf", "hash", "cuckoo", "magic", "dotnet", "macho", "dex"));

TEST(ModuleImport, KeptModulesWorkInConditions) {
    Compiled compiled =
        compileRules("import \"math\"\nimport \"tests\"\n"
                     "rule both { condition: math.max(2, 7) == 7 and tests.fsum(1.5, 1.5) == 3.0 }\n");
    ASSERT_TRUE(compiled.rules);
    // Both halves must hold for a match: the larger of 2 and 7 is 7, and 1.5 + 1.5 is exactly 3.0
    // in binary floating point, so comparing with == is sound.
    EXPECT_EQ(scanBuffer(compiled.rules.get(), {0}).matching, std::vector<std::string>{"both"});
}

// A scan callback that refuses an import ends the scan with ERROR_CALLBACK_ERROR.
struct Refusal {
    // The one message to refuse; the callback lets others pass and counts its refusals in seen.
    int message;
    int seen = 0;
};

int refuse(YR_SCAN_CONTEXT *, int message, void *, void *user) {
    auto *refusal = static_cast<Refusal *>(user);
    if (message != refusal->message)
        return CALLBACK_CONTINUE;
    refusal->seen++;
    return CALLBACK_ERROR;
}

TEST(ModuleImport, RefusedImportEndsTheScan) {
    Compiled compiled = compileRules(importing("math"));
    ASSERT_TRUE(compiled.rules);
    const uint8_t data[] = {0};
    // The engine sends the first message before it loads a module and the second once the module
    // is loaded, so the scan is stopped on either side of the load.
    for (int message : {CALLBACK_MSG_IMPORT_MODULE, CALLBACK_MSG_MODULE_IMPORTED}) {
        Refusal refusal{message};
        // Calls the engine directly because scanBuffer always passes its own collecting callback.
        EXPECT_EQ(yr_rules_scan_mem(compiled.rules.get(), data, sizeof(data), SCAN_FLAGS_NO_TRYCATCH, refuse,
                                    &refusal, 0),
                  ERROR_CALLBACK_ERROR);
        // Exactly one: zero would mean the message never came, and two that the scan went on after
        // the refusal.
        EXPECT_EQ(refusal.seen, 1) << "message " << message;
    }
    // The rules stay usable after a refused import.
    EXPECT_EQ(scanBuffer(compiled.rules.get(), {0}).code, ERROR_SUCCESS);
}

} // namespace
} // namespace engine_test
