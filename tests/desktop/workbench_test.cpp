// After a match, in the real window: search text and bytes (Alt-T, Alt-B, Find all), step
// through the hits from the listing (Ctrl-Down), the hex view following, the mark's comment
// changed (;) and a name given (N), both undone (Ctrl-Z) and redone; and the window as it was
// left after a restart.
#include "tests/desktop/host_program.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/stored_text.hpp"
#include "tests/support/workbench_description.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace desktop;

namespace {

std::vector<std::string> args(const Desktop &d) {
    // Each call writes the description again under the same path, so a second host on the same
    // desktop gets the same file and database path as the first.
    std::string json =
        testing_support::writeFile(d.scratch() + "/bench.json", testing_support::kWorkbenchDescription);
    return {json, "--db", d.scratch() + "/bench.qdb"};
}

// keys opens a dialog of the main window titled title; text typed into its field, then confirm.
void answer(const Desktop &d, const HostProgram &host, WindowId main, const std::string &keys,
            const std::string &title, const std::string &text, const std::string &confirm = "Return") {
    // A failed ASSERT in this void helper leaves the helper alone, not the test that called it;
    // the test goes on to its own next check.
    ASSERT_TRUE(d.activate(main));
    d.key(keys);
    WindowId dialog = d.waitForWindow(host.pid(), "^" + title + "$", 5000);
    ASSERT_NE(dialog, 0u) << keys << " opened no " << title << "\n" << host.err();
    EXPECT_EQ(d.transientFor(dialog), main);
    // Keys go to whichever window has the focus, so typing before the dialog is active could end
    // up in the main window.
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == dialog; }, 5000));
    // Selects what the field may already hold, so that the typed text replaces it instead of being
    // added to it.
    d.key("ctrl+a");
    d.type(text);
    d.key(confirm);
    // Waiting for the dialog to go keeps the caller's next keys from reaching it while it closes.
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^" + title + "$").empty(); }, 5000))
        << host.err();
}

} // namespace

TEST(DesktopWorkbench, SearchStepHexCommentAndNameWithUndo) {
    Desktop d;
    HostProgram host(d, args(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();

    answer(d, host, main, "alt+t", "Search text", "aes");
    EXPECT_TRUE(host.waitForErr("ui: status Search: \"aes\" found at 0x401010", 5000)) << host.err();
    EXPECT_TRUE(host.waitForErr("ui: hex 0x401010", 5000)) << "the hex view follows\n" << host.err();
    // Repeats the search from the current hit without a dialog: the same text, now at 0x401020
    // after 0x401010.
    d.key("ctrl+t");
    EXPECT_TRUE(host.waitForErr("ui: status Search: \"aes\" found at 0x401020", 5000)) << host.err();

    // Every hit in a list, stepped through from the listing, which keeps the focus.
    answer(d, host, main, "alt+b", "Search bytes", "48 8B 05", "alt+a");
    ASSERT_TRUE(host.waitForErr("ui: list opened Occurrences of bytes 48 8B 05", 5000)) << host.err();
    // The first press goes to the first hit, 0x401000, and the second to the next, 0x401030. These
    // are the two rows that the filter check below counts.
    d.key("ctrl+Down");
    EXPECT_TRUE(host.waitForErr("ui: hex 0x401000", 5000)) << host.err();
    d.key("ctrl+Down");
    EXPECT_TRUE(host.waitForErr("ui: view 0x401030", 5000)) << host.err();
    // A plain g opens the jump dialog if the listing has the focus, so the dialog appearing is the
    // proof that stepping through the hits did not move the focus to the list.
    d.key("g");
    WindowId jump = d.waitForWindow(host.pid(), "^Jump to address$", 5000);
    ASSERT_NE(jump, 0u) << "the listing lost the focus";
    d.key("Escape");
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Jump to address$").empty(); }, 5000));

    // The list's filter, given an address as the listing writes it, finds its row.
    const std::string list = "ui: list Occurrences of bytes 48 8B 05: ";
    ASSERT_TRUE(focusPane(d, host, "list Occurrences of bytes 48 8B 05")) << host.err();
    d.key("ctrl+f");
    // One of the two rows has this address, so the count falls to 1; Escape then drops the filter
    // and the count is 2 again.
    d.type("0x401030");
    EXPECT_TRUE(host.waitForErr(list + "shows 1 rows", 5000 * kSanitizerSlowdown)) << host.err();
    d.key("Escape");
    EXPECT_TRUE(host.waitForErr(list + "shows 2 rows", 5000 * kSanitizerSlowdown)) << host.err();
    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "listing")) << host.err(); // from the list, round by the output window
    d.key("g");
    jump = d.waitForWindow(host.pid(), "^Jump to address$", 5000);
    ASSERT_NE(jump, 0u) << host.err();
    d.key("ctrl+a");
    // The segment name and eight hex digits, as the listing writes an address; the trace then
    // reports the same place as 0x500000.
    d.type(".data:00500000");
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: view 0x500000", 5000)) << host.err();

    const std::string db = d.scratch() + "/bench.qdb";
    // 5242880 is 0x500000 in decimal, the address the listing was just sent to.
    const std::string mark = "SELECT text FROM comments WHERE ea = 5242880 AND repeatable = 1";
    // xdotool's key command takes X key names, hence "semicolon" for the ; key.
    answer(d, host, main, "semicolon", "Comment", "checked by hand");
    EXPECT_TRUE(host.waitForErr("ui: comment 0x500000 = checked by hand", 5000)) << host.err();
    // The database is read while the host still runs, so a save made on quitting could not satisfy
    // this check.
    EXPECT_EQ(testing_support::storedText(db, mark), "checked by hand") << "saved at once";
    answer(d, host, main, "n", "Rename address", "aes_sbox");
    EXPECT_TRUE(host.waitForErr("ui: name 0x500000 = aes_sbox", 5000)) << host.err();
    answer(d, host, main, "g", "Jump to address", ".text:00401000");
    // The trace already has a view line for 0x500000 from the earlier jump, and a plain wait would
    // be met by that old line. So the listing is first sent away to 0x401000, the lines are
    // counted, and one more than that count is waited for.
    int views = occurrences(host.err(), "ui: view 0x500000\n");
    answer(d, host, main, "g", "Jump to address", "aes_sbox");
    ASSERT_TRUE(host.waitForErr("ui: view 0x500000\n", 5000, views + 1)) << "the new name is one to jump to\n"
                                                                         << host.err();

    // Undo runs backwards through the edits: the first press takes back the name, the second the
    // comment. The single redo then restores the comment but not the name, which is why the
    // database checks after the quit expect the new comment beside the old name.
    d.key("ctrl+z");
    EXPECT_TRUE(host.waitForErr("ui: name 0x500000 = table", 5000)) << host.err();
    d.key("ctrl+z");
    EXPECT_TRUE(host.waitForErr("ui: comment 0x500000 = #YARA: \"AES S-box\" ", 5000)) << host.err();
    d.key("ctrl+shift+z");
    // Typing the comment wrote this same line once, so the redo has to bring the second one.
    EXPECT_TRUE(host.waitForErr("ui: comment 0x500000 = checked by hand", 5000, 2)) << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
    EXPECT_EQ(testing_support::storedText(db, mark), "checked by hand");
    EXPECT_EQ(testing_support::storedName(db, 0x500000), "table");
    EXPECT_EQ(host.err().find("BadWindow"), std::string::npos) << host.err();
}

TEST(DesktopWorkbench, TheWindowComesBackWhereAndAsLargeAsItWasLeftWithItsDocks) {
    Desktop d;
    Geometry left;
    {
        // The first host has its own block so that it is gone before the second one starts. The
        // desktop outlives both, and with it the scratch folder that holds the settings and the
        // database.
        HostProgram host(d, args(d));
        WindowId main = host.waitUntilReady();
        ASSERT_NE(main, 0u) << host.err();
        d.move(main, 60, 40);
        // The window manager carries out the move and its frame can shift the result a little, so
        // the wait uses a loose bound, and the position actually reached is what gets recorded for
        // the comparison.
        ASSERT_TRUE(waitFor([&] { return d.geometry(main).x < 200; }, 5000));
        left = d.geometry(main);
        ASSERT_TRUE(d.activate(main));
        d.key("alt+v"); // View > Hex view: closed
        d.key("Down");
        d.key("Return");
        ASSERT_TRUE(host.waitForErr("ui: dock Hex view hidden", 5000)) << host.err();
        d.key("ctrl+q");
        ASSERT_EQ(host.process().waitExit(20000), 0) << host.err();
    }
    HostProgram again(d, args(d));
    WindowId main = again.waitUntilReady();
    ASSERT_NE(main, 0u) << again.err();
    Geometry now = d.geometry(main);
    EXPECT_LE(std::abs(now.x - left.x), 2);
    EXPECT_LE(std::abs(now.y - left.y), 2);
    EXPECT_EQ(now.width, left.width);
    EXPECT_EQ(now.height, left.height);
    // F6 from the listing passes over the hex view, closed in the last session.
    ASSERT_TRUE(d.activate(main));
    d.key("F6");
    // The wait ends at the first focus line, whichever pane it names; the check after it then
    // looks for the output window.
    ASSERT_TRUE(again.waitForErr("ui: focus ", 5000)) << again.err();
    EXPECT_NE(again.err().find("ui: focus output"), std::string::npos) << again.err();
    d.key("ctrl+q");
    EXPECT_EQ(again.process().waitExit(20000), 0) << again.err();
}

namespace {

// The dock sizes of the last "docks" line: {output height, hex view width}.
std::pair<int, int> lastDocks(const HostProgram &host) {
    std::string err = host.err();
    // The trace keeps the lines of earlier layouts too, so the search runs from the end to find
    // the latest.
    size_t at = err.rfind("ui: docks output ");
    if (at == std::string::npos)
        return {0, 0};
    int high = 0, wide = 0;
    // "ui: docks output 180 high, hex view 420 wide" gives {180, 420}. A value that cannot be read
    // stays 0, as in the result for no line at all.
    std::sscanf(err.c_str() + at, "ui: docks output %d high, hex view %d wide", &high, &wide);
    return {high, wide};
}

} // namespace

TEST(DesktopWorkbench, DocksGrowBackWithTheWindowAfterItWasSmall) {
    // The docks' sizes are traced whenever the window's size changes.
    Desktop d;
    HostProgram host(d, args(d));
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    // A list window beside the output window, as after a scan.
    ASSERT_TRUE(host.waitForErr("ui: docks ", 5000)) << host.err();
    // Opening the list lays the docks out again. Counting the lines before that lets the wait
    // below insist on a later one, so that the sizes kept in "before" are those with the list in
    // place.
    int laidOut = occurrences(host.err(), "ui: docks ");
    answer(d, host, main, "alt+b", "Search bytes", "48 8B 05", "alt+a");
    ASSERT_TRUE(host.waitForErr("ui: list opened Occurrences of bytes 48 8B 05", 5000)) << host.err();
    ASSERT_TRUE(host.waitForErr("ui: docks ", 5000, laidOut + 1)) << host.err();
    Geometry full = d.geometry(main);
    std::pair<int, int> before = lastDocks(host);

    int lines = occurrences(host.err(), "ui: docks ");
    d.resize(main, 500, 300);
    ASSERT_TRUE(host.waitForErr("ui: docks ", 5000, lines + 1)) << host.err();
    ASSERT_TRUE(waitFor([&] { return d.geometry(main).width < 600; }, 5000));
    EXPECT_LT(lastDocks(host).second, before.second) << "small, the window has no room for them";

    // Counted afresh, since shrinking the window may have written more than one line.
    lines = occurrences(host.err(), "ui: docks ");
    d.resize(main, full.width, full.height);
    ASSERT_TRUE(waitFor([&] { return d.geometry(main).width == full.width; }, 5000));
    // The layout may pass through other sizes on its way, so this polls until a line newer than
    // the resize gives exactly the sizes from before. Looking at the sizes once could catch a step
    // in between.
    ASSERT_TRUE(waitFor(
        [&] { return occurrences(host.err(), "ui: docks ") > lines && lastDocks(host) == before; }, 5000))
        << "docks at " << lastDocks(host).first << "/" << lastDocks(host).second << ", were " << before.first
        << "/" << before.second << "\n"
        << host.err();
    ASSERT_TRUE(d.activate(main));
    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}

// After a scan, File > Open another file: the list window goes, the new file comes, nothing on
// standard error from the X connection; the recent files hold absolute paths.
TEST(DesktopWorkbench, OpeningAnotherFileAfterAScanIsQuietAndRecentFilesAreAbsolute) {
    Desktop d;
    HostProgram host(
        d, {testing_support::buildDir() + "/samples/quarry-sample", "--db", d.scratch() + "/sample.qdb"});
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }")) << host.err();
    ASSERT_TRUE(host.waitForErr("ui: run ended"));

    // The call also writes the file; just its path is used. No --db goes with it, so the new
    // database is named after the file: bench.json gives bench.json.qdb, which the settings check
    // below looks for.
    std::string json = args(d)[0];
    ASSERT_TRUE(d.activate(main));
    // The length is taken before the key that opens the dialog, so everything the dialog traces
    // lies beyond this point.
    size_t opened = host.err().size();
    d.key("ctrl+o");
    WindowId files = d.waitForWindow(host.pid(), "^Open a file$", 5000);
    ASSERT_NE(files, 0u) << host.err();
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == files; }, 5000));
    ASSERT_TRUE(enterPath(d, host, files, "^Open a file$", json, opened)) << host.err();
    ASSERT_TRUE(host.waitForErr("ui: list closed { YARA Matches }", 10000)) << host.err();
    // The first "ready" came from the start of the host; the second belongs to the newly opened
    // file.
    ASSERT_TRUE(host.waitForErr("ui: ready", 20000, 2)) << host.err();
    // BadWindow is X's error for a request about a window that no longer exists, a risk when the
    // list window has just closed. qt.qpa.xcb is the logging category of Qt's X11 platform
    // plug-in.
    EXPECT_EQ(host.err().find("BadWindow"), std::string::npos) << host.err();
    EXPECT_EQ(host.err().find("qt.qpa.xcb"), std::string::npos) << host.err();

    ASSERT_TRUE(d.activate(main));
    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
    // Read after the host has ended, when its settings have been written. The folder is the one
    // that environment() sets as XDG_CONFIG_HOME.
    std::string settings = testing_support::readFile(d.scratch() + "/config/Quarry/quarry-host.conf");
    EXPECT_NE(settings.find(json + ".qdb"), std::string::npos) << settings;
    EXPECT_NE(settings.find(d.scratch() + "/sample.qdb"), std::string::npos) << settings;
}

// LOAD ALT RULES asks in the folder of the last rules file; "Save as TSV..." adds .tsv to a name
// without an extension and asks before it replaces a file.
TEST(DesktopWorkbench, FileDialogsStartInTheirLastFolderAndTsvNamesGetTheirExtension) {
    Desktop d;
    HostProgram host(
        d, {testing_support::buildDir() + "/samples/quarry-sample", "--db", d.scratch() + "/sample.qdb"});
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    // Two folders, because the saves into "out" come between the two rules dialogs: the second
    // must still open in "rules", so a folder shared by all dialogs would fail the last check.
    ASSERT_EQ(mkdir((d.scratch() + "/rules").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((d.scratch() + "/out").c_str(), 0700), 0);
    std::string rules = testing_support::writeFile(
        d.scratch() + "/rules/all.yar", "rule everything { strings: $a = { 48 89 } condition: $a }\n");

    runWithRules(d, host, main, rules);
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }")) << host.err() << host.out();
    ASSERT_TRUE(host.waitForErr("ui: run ended"));

    // The context menu's "Save as TSV...", a name typed into its dialog, Return.
    std::string list = "ui: list { YARA Matches }: ";
    ASSERT_TRUE(host.waitForErr(list + "header ", 10000)) << host.err();
    auto saveAs = [&](const std::string &path) {
        std::string err = host.err();
        // The last header line is used, since the list may have moved after an earlier one.
        size_t at = err.rfind(list + "header Address@");
        int x = 0, y = 0;
        ASSERT_EQ(std::sscanf(err.c_str() + at, ("ui: list { YARA Matches }: header Address@%d,%d"), &x, &y),
                  2);
        // The traced point is on the header, and 40 pixels further down is a row: Address@50,600
        // means a click at 50, 640. Button 3 is the right button, which opens the context menu.
        d.click(main, x, y + 40, 3); // on a row
        // Three presses reach "Save as TSV...", so this count depends on the order of the menu's
        // entries and must change with it.
        d.key("Down");
        d.key("Down");
        d.key("Down");
        size_t opened = host.err().size();
        d.key("Return");
        WindowId files = d.waitForWindow(host.pid(), "^Save as TSV$", 5000);
        ASSERT_NE(files, 0u) << host.err();
        ASSERT_TRUE(waitFor([&] { return d.activeWindow() == files; }, 5000));
        ASSERT_TRUE(enterPath(d, host, files, "^Save as TSV$", path, opened)) << host.err();
    };
    std::string saved = d.scratch() + "/out/saved";
    saveAs(saved);
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Save as TSV$").empty(); }, 5000));
    // The file is waited for on its own, as the dialog can be gone before the file is there. The
    // typed name out/saved must have become out/saved.tsv.
    ASSERT_TRUE(waitFor([&] { return access((saved + ".tsv").c_str(), R_OK) == 0; }, 5000)) << host.err();
    // With a start position of 0, rfind can match at the very beginning or not at all, so 0 means
    // the file starts with this header line.
    EXPECT_EQ(testing_support::readFile(saved + ".tsv").rfind("Address\tDescription\tTags\tFile\n", 0), 0u);

    // The known content shows whether the file was replaced. The name typed next again lacks its
    // extension, so the question can come up only if the check for an existing file is made with
    // .tsv added.
    testing_support::writeFile(saved + ".tsv", "kept");
    saveAs(saved);
    // The question has the same title as the file dialog, so it is recognised by the number of
    // windows with that title rising to two.
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Save as TSV$").size() == 2; }, 5000))
        << "a question over the file dialog";
    // This Escape answers the question and the next one closes the file dialog. The wait between
    // them makes sure that the second key does not go to the question as well.
    d.key("Escape"); // No
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Save as TSV$").size() == 1; }, 5000));
    d.key("Escape");
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Save as TSV$").empty(); }, 5000));
    EXPECT_EQ(testing_support::readFile(saved + ".tsv"), "kept");

    // The next LOAD ALT RULES opens where the last rules file was.
    runWithRules(d, host, main, rules);
    // The newline at the end of the pattern keeps a longer path that merely starts with this
    // folder from matching.
    EXPECT_TRUE(host.waitForErr(
        "ui: file dialog Quarry: Select YARA rules file in " + d.scratch() + "/rules\n", 5000))
        << host.err();
    ASSERT_TRUE(host.waitForErr("ui: run ended", 30000, 2));
    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}
