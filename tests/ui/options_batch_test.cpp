// The options dialog in a real run of the batch host: LOAD ALT RULES, CONTINUE and cancel.
#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(OptionsDialogInHost, AlternateRulesAndCancel) {
    std::string dir = makeTempDir();
    std::string input = writeFile(dir + "/tiny.json", R"({"segments": [{"name": ".data", "class": "DATA",
        "type": 3, "start": "0x1000", "end": "0x1010", "bytes": "41 42 43 44"}]})");
    std::string rules =
        writeFile(dir + "/alternate.yar", "rule alternate { strings: $a = \"ABCD\" condition: $a }\n");
    const std::string loading = "Loading rules from: \"" + rules + "\"\n";
    const std::string asked = "ui: ask_file -> " + rules;

    struct Case {
        const char *name;
        std::vector<std::string> answers;
        bool asks, runs;
    } cases[] = {
        {"pick, then CONTINUE", {"--press", "LOAD ALT RULES", "--ask-file", rules}, true, true},
        {"pick, then cancel",
         {"--press", "LOAD ALT RULES", "--ask-file", rules, "--cancel-dialogs"},
         true,
         false},
        {"cancel", {"--ask-file", rules, "--cancel-dialogs"}, false, false},
    };
    for (int bits : {64, 32})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + "-bit host");
            std::vector<std::string> args = {hostPath(bits), "--batch",
                                             "--quiet",      "--trace-ui",
                                             "--db",         dir + "/db" + std::to_string(bits) + ".qdb",
                                             "--run",        "Quarry"};
            args.insert(args.end(), c.answers.begin(), c.answers.end());
            args.push_back(input);
            ProcessResult r = runProcess(args, {{"QT_QPA_PLATFORM", "offscreen"}}, 60);
            ASSERT_EQ(0, r.exitCode) << r.err;
            EXPECT_EQ(c.asks, contains(r.err, asked)) << r.err;
            EXPECT_EQ(c.runs, contains(r.out, loading)) << r.out;
            EXPECT_EQ(c.runs, contains(r.out, "alternate")) << r.out;
            EXPECT_EQ(!c.runs, contains(r.out, "- Canceled -\n\n")) << r.out;
            EXPECT_FALSE(contains(r.out, "** Exception in")) << r.out;
        }
}

} // namespace
