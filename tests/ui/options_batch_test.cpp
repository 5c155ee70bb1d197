// The options dialog in a real run of the batch host: LOAD ALT RULES, CONTINUE and cancel.
#include "tests/support/batch_host.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

TEST(OptionsDialogInHost, AlternateRulesAndCancel) {
    // The four bytes are ASCII "ABCD" at 0x1000, the string the alternate rule looks for, so a
    // scan with that rule has a match to report.
    const std::string tiny = R"({"segments": [{"name": ".data", "class": "DATA",
        "type": 3, "start": "0x1000", "end": "0x1010", "bytes": "41 42 43 44"}]})";
    const std::string alternate = "rule alternate { strings: $a = \"ABCD\" condition: $a }\n";

    // asks and runs are the expected results: the picker opens only if the button is pressed, and
    // the rules load only if the dialog is not cancelled.
    struct Case {
        const char *name;
        bool pressesLoad, cancels; // LOAD ALT RULES, then CONTINUE or cancel
        bool asks, runs;
    } cases[] = {
        {"pick, then CONTINUE", true, false, true, true},
        {"pick, then cancel", true, true, true, false},
        {"cancel", false, true, false, false},
    };
    // Three cases on two hosts make six runs, each with a session of its own.
    for (int bits : {64, 32})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bits) + "-bit host");
            BatchHost session = BatchHost::overJson(tiny, bits).runQuarry().with({"--trace-ui"});
            std::string rules = writeFile(session.dir + "/alternate.yar", alternate);
            if (c.pressesLoad)
                session.with({"--press", "LOAD ALT RULES"});
            // The answer is supplied even when the button is not pressed, so a missing ask_file
            // line means that the picker was never opened.
            session.with({"--ask-file", rules});
            if (c.cancels)
                session.with({"--cancel-dialogs"});
            BatchResult r = session.run(60);
            // Cancelling is a normal end too: the exit code is 0 in all three cases.
            ASSERT_EQ(0, r.exitCode) << r.err;
            EXPECT_EQ(c.asks, contains(r.err, "ui: ask_file -> " + rules)) << r.err;
            EXPECT_EQ(c.runs, contains(r.out, "Loading rules from: \"" + rules + "\"\n")) << r.out;
            EXPECT_EQ(c.runs, contains(r.out, "alternate")) << r.out;
            // Exactly one of the two outcomes may show: the cancel message must appear when the
            // rules do not run and be absent when they do.
            EXPECT_EQ(!c.runs, contains(r.out, "- Canceled -\n\n")) << r.out;
            EXPECT_FALSE(contains(r.out, "** Exception in")) << r.out;
        }
}

} // namespace
