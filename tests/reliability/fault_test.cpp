// Faults injected into every guarded function of the plug-in (its test copy carries the fault
// points): each is reported as the plug-in promises, the run ends in order, the host survives,
// and the next run of the same session works.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

namespace {

using namespace reliability;
using namespace testing_support;

const char *const FINDS_QUARRY =
    "rule Quarry_Text { meta: description = \"the word\" strings: $a = \"QUARRY\" condition: $a }\n";
const char *const AREA_RULE = "import \"area\"\nrule Near { strings: $a = \"QUARRY\" condition: $a and "
                              "area.scan(8, 32, 1, 16, \"QUAR\") }\n";
const char *const BROKEN_RULE = "rule Broken { condition: no_such_thing }\n";
const char *const INCLUDING_RULE = "include \"inner.yar\"\n";

const char *const POLL_FAILED = "** ConcurrentCallbackGroup::Poll() scanning failed! HR: 0x80004005 \"";
const char *const FOUND_ONE = "Quarry: Found 1 matches in ";

struct FaultCase {
    const char *name;
    const char *injection; // QUARRY_FAULT_INJECT
    const char *rules;
    std::vector<std::string> out; // in the output window, in this order
    std::string err;              // on the debugger output (stderr), when not empty
    size_t aborted = 1;           // "* Aborted *" lines of the two runs
    int comments = 1;             // placed by the run that works
};

void PrintTo(const FaultCase &c, std::ostream *out) {
    *out << c.injection;
}

const FaultCase CASES[] = {
    {"ScanCallbackFault",
     "scan-callback",
     FINDS_QUARRY,
     {POLL_FAILED, "Total errors: 1 **\n", "* Aborted *\n", FOUND_ONE},
     ""},
    {"ScanCallbackException",
     "scan-callback:exception",
     FINDS_QUARRY,
     {POLL_FAILED, "Total errors: 1 **\n", "* Aborted *\n", FOUND_ONE},
     ""},
    {"AllocationFailureWhileAppendingMatches",
     "match-append:alloc",
     FINDS_QUARRY,
     {POLL_FAILED, "Total errors: 1 **\n", "* Aborted *\n", FOUND_ONE},
     ""},
    {"AreaScanFault",
     "area-scan",
     AREA_RULE,
     {POLL_FAILED, "Total errors: 1 **\n", "* Aborted *\n", FOUND_ONE},
     ""},
    {"WorkItemFault",
     "work-item",
     FINDS_QUARRY,
     {POLL_FAILED, "* Aborted *\n", FOUND_ONE},
     "Quarry: ** Exception: 0xC0000005 @ 0x"},
    {"WorkItemException",
     "work-item:exception",
     FINDS_QUARRY,
     {POLL_FAILED, "* Aborted *\n", FOUND_ONE},
     "Quarry: ** Exception: 0xE06D7363 @ 0x0, in ConcurrentCallbackGroup::CallbackWrapper()! **\n"},
    {"StatusCallbackFault",
     "status-callback",
     BROKEN_RULE,
     {"Quarry: ** Exception: 0xC0000005 @ 0x", ", in YaraCompilerStatusCallback()! **\n", "* Aborted *\n",
      " ** Rule compile ERROR: **\n", " Reason: \"undefined identifier \"no_such_thing\"\"\n",
      "* Aborted *\n"},
     "",
     2,
     0},
    {"StatusCallbackException",
     "status-callback:exception",
     BROKEN_RULE,
     {"Quarry: ** Exception: 0xE06D7363 @ 0x0, in YaraCompilerStatusCallback()! **\n", "* Aborted *\n",
      " ** Rule compile ERROR: **\n", "* Aborted *\n"},
     "",
     2,
     0},
    {"IncludeCallbackFault",
     "include-callback",
     INCLUDING_RULE,
     {"YaraCompilerIncludesCallback(): ** General C exception **\n", " ** Rule compile ERROR: **\n",
      " Reason: \"callback failed to provide include resource: inner.yar\"\n", "* Aborted *\n", FOUND_ONE},
     ""},
    {"IncludeCallbackException",
     "include-callback:exception",
     INCLUDING_RULE,
     {"YaraCompilerIncludesCallback(): ** C++ exception: \"injected fault\" **\n",
      " ** Rule compile ERROR: **\n", "* Aborted *\n", FOUND_ONE},
     ""},
    {"RowBuilderFault",
     "row-builder",
     FINDS_QUARRY,
     {FOUND_ONE, FOUND_ONE, "MatchChooser:get_row(): ** General C exception **\n", ".data:01000\t\t\t\n"},
     "",
     0},
    {"RowBuilderException",
     "row-builder:exception",
     FINDS_QUARRY,
     {FOUND_ONE, FOUND_ONE, "MatchChooser:get_row(): ** C++ exception: \"injected fault\" **\n",
      ".data:01000\t\t\t\n"},
     "",
     0},
};

class InjectedFault : public testing::TestWithParam<FaultCase> {};

INSTANTIATE_TEST_SUITE_P(GuardedFunctions, InjectedFault, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<FaultCase> &info) { return info.param.name; });

TEST_P(InjectedFault, IsReportedAndTheNextRunWorks) {
    const FaultCase &c = GetParam();
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    writeFile(session.dir + "/inner.yar", FINDS_QUARRY);
    std::string rules = writeFile(session.dir + "/rules.yar", c.rules);
    session.env["QUARRY_FAULT_INJECT"] = c.injection;
    auto result = session.with({"--plugins", FAULT_PLUGIN_DIR, "--dump-comments"}).withRules(rules, 2).run();

    ASSERT_EQ(result.signal, 0) << result.err;
    ASSERT_EQ(result.exitCode, 0) << result.err;
    size_t at = 0;
    for (const std::string &text : c.out) {
        size_t found = result.out.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << text << "\" in:\n" << result.out;
        at = found + text.size();
    }
    if (!c.err.empty()) {
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    // A run that finds the list window of the run before still open completes in that window.
    EXPECT_EQ(countOf(result.out, "\n* Aborted *\n"), c.aborted) << result.out;
    // A failed run places no comment; a run that works places the one of its match.
    EXPECT_EQ(commentCount(session.db), c.comments);
    // No report of a fault ever reaches the output window from a pool thread.
    EXPECT_EQ(result.out.find("CallbackWrapper"), std::string::npos) << result.out;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) // their shadow memory needs terabytes
// A processor fault unwinds nothing, so the faulted job's copy is never given back. With too
// little memory left for the next copy beside it, the walk must still list every segment.
TEST(InjectedFault, WorkItemFaultDoesNotHoldUpTheWalk) {
    std::string json =
        R"({"segments": [{"name": "big", "type": 3, "start": "0x10000000", "end": "0x14000000"})";
    for (int i = 0; i < 4; ++i)
        json += R"(, {"name": "small", "type": 3, "start": )" + std::to_string(0x20000000 + i * 0x100000) +
                R"(, "end": )" + std::to_string(0x20100000 + i * 0x100000) + "}";
    BatchHost session = BatchHost::overJson(json + "]}");
    std::string rules = writeFile(session.dir + "/rules.yar", FINDS_QUARRY);
    session.env["QUARRY_FAULT_INJECT"] = "work-item";
    session.env["MALLOC_ARENA_MAX"] = "2"; // their reserved address space counts against the limit
    session.with({"--plugins", FAULT_PLUGIN_DIR, "--check", "Single threaded=on"}).withRules(rules, 2);
    std::vector<std::string> args = {"prlimit", "--as=" + std::to_string(448u << 20), "--"};
    for (const std::string &arg : session.arguments())
        args.push_back(arg);
    auto result = testing_support::runProcess(args, session.env, 60);

    ASSERT_EQ(result.exitCode, 0) << result.err;
    size_t failed = result.out.find(POLL_FAILED);
    ASSERT_NE(failed, std::string::npos) << result.out;
    EXPECT_EQ(countOf(result.out.substr(0, failed), " \"small\", "), 4u) << result.out;
    EXPECT_NE(result.out.find("Total errors: 1 **\n", failed), std::string::npos) << result.out;
    EXPECT_EQ(countOf(result.out, "\n* Aborted *\n"), 1u) << result.out; // the second run works
}
#endif

// Without QUARRY_FAULT_INJECT the test copy behaves as the shipped plug-in.
TEST(InjectedFault, NoneWithoutTheVariable) {
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    std::string rules = writeFile(session.dir + "/rules.yar", FINDS_QUARRY);
    auto result = session.with({"--plugins", FAULT_PLUGIN_DIR}).withRules(rules).run();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(FOUND_ONE), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Aborted"), std::string::npos) << result.out;
}

} // namespace
