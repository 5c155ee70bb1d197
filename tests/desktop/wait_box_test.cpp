// The wait box of a scan as a person meets it under a window manager.
#include "tests/desktop/host_program.hpp"
#include "tests/desktop/scan_fixture.hpp"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace desktop;

namespace {

// Loop length of the slow rule: a scan outlasts the box's first two seconds and what the test
// does while the box shows (about 8 s).
constexpr long kSlowSteps = 200000000;

bool has(const std::vector<std::string> &atoms, const std::string &atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Centres within a few pixels (the frames around the two differ a little).
bool centred(const Geometry &inner, const Geometry &outer) {
    int dx = (inner.x + inner.width / 2) - (outer.x + outer.width / 2);
    int dy = (inner.y + inner.height / 2) - (outer.y + outer.height / 2);
    return std::abs(dx) <= 20 && std::abs(dy) <= 20;
}

// Ctrl-Y and Enter in the options dialog; the box once it shows (0 when it does not).
WindowId startScan(const Desktop &d, const HostProgram &host, WindowId main) {
    if (!openOptionsDialog(d, host, main))
        return 0;
    d.key("Return");
    return d.waitForWindow(host.pid(), "^Quarry$", 15000);
}

} // namespace

TEST(DesktopWaitBox, IsModalOverTheMainWindowAndNoClickGetsPastIt) {
    Desktop d;
    ScanFixture f = slowScanFixture(d, kSlowSteps);
    HostProgram host(d, f.hostArgs());
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();

    ASSERT_NE(startScan(d, host, main), 0u) << host.err();
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }", 60000)) << host.out();
    ASSERT_TRUE(host.waitForErr("ui: run ended"));

    WindowId box = startScan(d, host, main);
    ASSERT_NE(box, 0u) << host.err();
    EXPECT_EQ(d.transientFor(box), main);
    EXPECT_TRUE(has(d.netWmState(box), "_NET_WM_STATE_MODAL")) << d.property(box, "_NET_WM_STATE");
    EXPECT_TRUE(d.isAbove(box, main));
    EXPECT_TRUE(waitFor([&] { return d.activeWindow() == box; }, 5000));

    // A click in the listing, one on the list window's close button (where the host puts a
    // first list window: the bottom dock area, at the left, its title bar on top), one on the
    // menu bar, Ctrl-Y and Ctrl-O: the box stays on top and active, the main window ignores them.
    Geometry g = d.geometry(main);
    const int closeX = g.width * 3 / 5 - 20, closeY = g.height * 3 / 5 - 20;
    d.click(main, g.width / 2, g.height / 4);
    EXPECT_TRUE(waitFor([&] { return d.activeWindow() == box && d.isAbove(box, main); }, 5000))
        << "a click on the main window leaves the box on top and active";
    d.click(main, closeX, closeY);
    d.click(main, 20, 10);
    d.key("ctrl+y");
    d.key("ctrl+o");
    // The window manager moves the main window: the box goes along, centred over it.
    d.move(main, 40, 30);
    EXPECT_TRUE(waitFor([&] { return centred(d.geometry(box), d.geometry(main)); }, 5000))
        << "box at " << d.geometry(box).x << "," << d.geometry(box).y;
    EXPECT_EQ(occurrences(host.err(), "ui: run ended"), 1) << "the scan outlasts the clicks";
    EXPECT_TRUE(host.waitForErr("ui: run ended", 60000, 2)) << host.err();
    std::string err = host.err();
    EXPECT_EQ(err.find("ui: list closed"), std::string::npos) << err;
    EXPECT_EQ(occurrences(err, "ui: run "), 4) << "two runs, each begun and ended: " << err;
    EXPECT_EQ(err.find("Exception"), std::string::npos) << err;
    EXPECT_EQ(occurrences(host.out(), "Quarry: Found 2 matches"), 2) << host.out();
    EXPECT_TRUE(d.windows(host.pid(), "^Open a file").empty()) << "no file dialog";

    // Without a box the same click closes the list.
    d.click(main, closeX, closeY);
    EXPECT_TRUE(host.waitForErr("ui: list closed { YARA Matches }", 10000)) << host.err();
}

// Escape on the box of a scan that would never end: the run ends, soon, as a cancelled run.
TEST(DesktopWaitBox, CancelEndsAScanThatWouldNeverEnd) {
    Desktop d;
    ScanFixture f = endlessScanFixture(d);
    HostProgram host(d, f.hostArgs());
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();

    for (int run = 1; run <= 2; ++run) {
        ASSERT_NE(startScan(d, host, main), 0u) << host.err();
        d.key("Escape");
        ASSERT_TRUE(host.waitForErr("ui: run ended", 20000, run)) << host.err();
        EXPECT_TRUE(host.waitForErr("ui: ready", 5000, run + 1)) << host.err();
    }
    EXPECT_EQ(occurrences(host.out(), "\nScanning:\n* Aborted *\n"), 2) << host.out();
    EXPECT_TRUE(host.process().running());
    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
    EXPECT_EQ(host.err().find("quit during a run"), std::string::npos) << host.err();
}

// A scan held up in one long function call: after Escape the window says it is still winding
// down, and quitting meanwhile asks first.
TEST(DesktopWaitBox, CancelShowsTheWindDownAndQuitAsksFirst) {
    Desktop d;
    ScanFixture f = stuckScanFixture(d);
    HostProgram host(d, f.hostArgs());
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();

    // Escape on the box: it goes, the main window says why it is still busy.
    WindowId box = startScan(d, host, main);
    ASSERT_NE(box, 0u) << host.err();
    d.key("Escape");
    EXPECT_TRUE(host.waitForErr("ui: status Canceling scan... (busy cursor)", 10000)) << host.err();
    EXPECT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Quarry$").empty(); }, 5000));

    // The title bar's close button while the scans wind down: the question; No keeps waiting.
    d.clickCloseButton(main);
    WindowId question = d.waitForWindow(host.pid(), "^Quit$", 10000);
    ASSERT_NE(question, 0u) << host.err();
    EXPECT_EQ(d.transientFor(question), main);
    d.key("Escape");
    EXPECT_TRUE(host.waitForErr("ui: run ended", 180000)) << host.err();
    EXPECT_TRUE(host.waitForErr("ui: ready", 5000, 2)) << host.err();
    EXPECT_NE(host.out().find("* Aborted *"), std::string::npos) << host.out();
    EXPECT_TRUE(host.process().running());

    // Ctrl-Q during the next cancelled scan, answered Yes: the host ends at once.
    ASSERT_NE(startScan(d, host, main), 0u) << host.err();
    d.key("Escape");
    ASSERT_TRUE(host.waitForErr("ui: status Canceling scan...", 10000, 2)) << host.err();
    ASSERT_TRUE(d.activate(main));
    d.key("ctrl+q");
    ASSERT_NE(d.waitForWindow(host.pid(), "^Quit$", 10000), 0u) << host.err();
    d.key("y");
    EXPECT_EQ(host.process().waitExit(3000), 0) << host.err();
    EXPECT_EQ(occurrences(host.err(), "ui: run ended"), 1) << "it did not wait for the scan: " << host.err();
    EXPECT_NE(host.err().find("quit during a run"), std::string::npos) << host.err();
}
