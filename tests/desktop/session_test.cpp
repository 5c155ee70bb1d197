// A person's first session in the host's window: open the sample, Ctrl-Y, look, quit.
#include "tests/desktop/host_program.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

using namespace desktop;

namespace {

std::vector<std::string> sampleArgs(const Desktop &d) {
    return {testing_support::buildDir() + "/samples/quarry-sample", "--db", d.scratch() + "/sample.qdb"};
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
