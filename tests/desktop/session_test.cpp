// A person's first session in the host's window: open the sample, Ctrl-Y, look, quit.
#include "tests/desktop/host_program.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

std::string samplePath() {
    return testing_support::buildDir() + "/samples/quarry-sample";
}

std::vector<std::string> sampleArgs(const Desktop &d) {
    return {samplePath(), "--db", d.scratch() + "/sample.qdb"};
}

} // namespace

TEST(DesktopSession, OptionsDialogBelongsToTheMainWindowAndQuitEndsTheHost) {
    Desktop d;
    HostProgram host(d, sampleArgs(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_TRUE(d.activate(main));

    d.key("ctrl+y");
    WindowId options = d.waitForWindow(host.pid(), "^Quarry [0-9]");
    ASSERT_NE(options, 0u) << host.err();
    EXPECT_EQ(d.transientFor(options), main);
    EXPECT_TRUE(waitFor([&] { return d.activeWindow() == options; }, 5000));
    EXPECT_TRUE(d.isAbove(options, main));

    d.key("Escape");
    EXPECT_TRUE(host.waitForOut("- Canceled -")) << host.out();
    EXPECT_TRUE(host.waitForErr("ui: run ended"));
    EXPECT_TRUE(waitFor([&] { return d.activeWindow() == main; }, 5000));

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}

// Under the window manager Enter continues at once, and Tab goes from the buttons to the check
// boxes: four presses reach "Verbose messages", whose line then shows in the output.
TEST(DesktopSession, EnterContinuesAndTabReachesTheCheckBoxes) {
    Desktop d;
    HostProgram host(d, sampleArgs(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();

    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }")) << host.out();
    EXPECT_EQ(host.out().find("Destructing ConcurrentCallbackGroup object."), std::string::npos);
    ASSERT_TRUE(host.waitForErr("ui: run ended"));

    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    for (int i = 0; i < 4; ++i)
        d.key("Tab");
    d.key("space");
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: run ended", 30000, 2)) << host.err();
    EXPECT_NE(host.out().find("Destructing ConcurrentCallbackGroup object."), std::string::npos)
        << host.out();
}

// File > Open of a truncated ELF: the message, and the open database with its list as it was.
TEST(DesktopSession, AFailedOpenLeavesTheDatabaseAndItsWindows) {
    Desktop d;
    std::string sample = testing_support::readFile(samplePath());
    std::string truncated = testing_support::writeFile(d.scratch() + "/truncated.elf", sample.substr(0, 200));
    HostProgram host(d, sampleArgs(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: run ended")) << host.err();
    std::string title = d.title(main);

    ASSERT_TRUE(d.activate(main));
    size_t opened = host.err().size();
    d.key("ctrl+o");
    WindowId files = d.waitForWindow(host.pid(), "^Open a file$");
    ASSERT_NE(files, 0u) << host.err();
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == files; }, 5000));
    ASSERT_TRUE(enterPath(d, host, files, "^Open a file$", truncated, opened)) << host.err();
    WindowId message = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            for (WindowId w : d.windows(host.pid(), "^Open a file$"))
                if (w != files)
                    message = w;
            return message != 0;
        },
        20000))
        << host.err();
    EXPECT_EQ(d.transientFor(message), main);
    d.key("Return");
    EXPECT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Open a file$").empty(); }, 5000));
    EXPECT_EQ(d.title(main), title);
    EXPECT_EQ(host.err().find("ui: list closed"), std::string::npos) << host.err();
    EXPECT_EQ(occurrences(host.err(), "ui: ready"), 2) << "no other database was shown: " << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
    EXPECT_NE(host.err().find("ui: list closed { YARA Matches }"), std::string::npos) << "closed on quit";
}

// More compile errors than the output window has lines, the last one long enough to bring up the
// horizontal scroll bar: the end is in view when the run ends. Once the person has scrolled up,
// the next run's text leaves the view where it is.
TEST(DesktopSession, TheOutputWindowFollowsPastALongLineUnlessScrolledUp) {
    Desktop d;
    std::string rules = d.scratch() + "/bad.yar", text;
    for (int n = 1; n <= 30; ++n)
        text += "rule R" + std::to_string(n) + " { condition: undefined_" + std::to_string(n) + " }\n";
    std::string missing;
    for (int n = 0; n < 30; ++n)
        missing += "missing_";
    text += "include \"" + missing + ".yar\"\n"; // its error line names it
    testing_support::writeFile(rules, text);
    HostProgram host(d, sampleArgs(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();

    runWithRules(d, host, main, rules);
    ASSERT_TRUE(host.waitForErr("ui: run ended")) << host.err();
    EXPECT_TRUE(host.waitForOut(missing)) << host.out();
    EXPECT_TRUE(host.waitForErr("ui: output end in view\n", 5000)) << host.err();

    // The wheel over the output window, which lies along the main window's bottom edge.
    Geometry window = d.geometry(main);
    d.click(main, window.width / 2, window.height - 60, 4);
    d.tool({"xdotool", "click", "--repeat", "10", "--delay", "30", "4"});
    runWithRules(d, host, main, rules);
    ASSERT_TRUE(host.waitForErr("ui: run ended", 30000, 2)) << host.err();
    EXPECT_TRUE(host.waitForErr("ui: output scrolled away from its end\n", 5000)) << host.err();
    EXPECT_EQ(occurrences(host.err(), "ui: output end in view\n"), 1) << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}
