// The listing from the keyboard: G asks "Jump to address" (a name, SEGMENT:OFFSET, an address),
// Esc goes back through the jumps, Ctrl-Enter forward; the names come from the file's symbols and
// stay in the database.
#include "tests/desktop/host_program.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/stored_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace desktop;

namespace {

// G, the answer typed into the dialog that belongs to the main window, Return.
void jump(const Desktop &d, const HostProgram &host, WindowId main, const std::string &answer) {
    ASSERT_TRUE(d.activate(main));
    d.key("g");
    WindowId dialog = d.waitForWindow(host.pid(), "^Jump to address$", 5000);
    ASSERT_NE(dialog, 0u) << host.err();
    EXPECT_EQ(d.transientFor(dialog), main);
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == dialog; }, 5000));
    d.key("ctrl+a");
    d.type(answer);
    d.key("Return");
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Jump to address$").empty(); }, 5000));
}

} // namespace

TEST(DesktopListing, JumpToANameOrSegmentOffsetThenBackAndForward) {
    Desktop d;
    std::string db = d.scratch() + "/sample.qdb";
    HostProgram host(d, {testing_support::buildDir() + "/samples/quarry-sample", "--db", db});
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    std::string chacha = testing_support::storedAddressOfName(db, "chacha_init"),
                start = testing_support::storedAddressOfName(db, "_start");
    ASSERT_FALSE(chacha.empty()) << "the sample's symbols are names in the database";
    ASSERT_FALSE(start.empty());

    jump(d, host, main, "chacha_init");
    ASSERT_TRUE(host.waitForErr("ui: view " + chacha + "\n", 5000)) << host.err();
    jump(d, host, main, ".text:" + start.substr(2));
    ASSERT_TRUE(host.waitForErr("ui: view " + start + "\n", 5000)) << host.err();

    d.key("Escape");
    EXPECT_TRUE(host.waitForErr("ui: view " + chacha + "\n", 5000, 2)) << host.err();
    d.key("ctrl+Return");
    EXPECT_TRUE(host.waitForErr("ui: view " + start + "\n", 5000, 2)) << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
    EXPECT_EQ(testing_support::storedAddressOfName(db, "chacha_init"), chacha)
        << "the names stay in the database";
}

// Typing in a listing of millions of rows searches nothing row by row: the next key is answered
// at once. (Qt's type-to-search over these rows would hold the window for seconds.)
TEST(DesktopListing, AKeyPressInALargeListingLeavesTheWindowAnswering) {
    Desktop d;
    std::string raw = d.scratch() + "/zeros.bin";
    ASSERT_EQ(truncate(testing_support::writeFile(raw, "").c_str(), off_t(128) << 20), 0); // 8 M rows
    HostProgram host(d, {raw, "--raw", "--db", d.scratch() + "/zeros.qdb"});
    WindowId main = host.waitUntilReady(120000);
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_TRUE(d.activate(main));
    int views = occurrences(host.err(), "ui: view ");

    d.type("m");
    d.key("g");
    WindowId dialog = d.waitForWindow(host.pid(), "^Jump to address$", 3000 * kSanitizerSlowdown);
    ASSERT_NE(dialog, 0u) << "the window did not answer the key after the typed one\n" << host.err();
    d.key("Escape");
    EXPECT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Jump to address$").empty(); }, 5000));
    EXPECT_EQ(occurrences(host.err(), "ui: view "), views) << "typing moved the listing\n" << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}
