// Following code as a reverse engineer does, in the real window: the file opens at its entry
// point, X lists the references to an item or to a match, Enter on a reference or an operand
// goes there (Esc comes back), the Functions window lists the functions, and the status bar
// says where the listing is.
#include "tests/desktop/host_program.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/stored_text.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace desktop;

namespace {

// Brings the listing into focus before pressing G, because an earlier step may have left a list
// window focused. The ASSERT macros here end only this helper, not the calling test, so each
// caller goes on to check the traced view itself.
void jump(const Desktop &d, const HostProgram &host, WindowId main, const std::string &answer) {
    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "listing")) << host.err();
    d.key("g");
    WindowId dialog = d.waitForWindow(host.pid(), "^Jump to address$", 5000);
    ASSERT_NE(dialog, 0u) << host.err();
    // The dialog must be the active window first, since the select-all and the answer are meant
    // for its field and not for the listing behind it.
    ASSERT_TRUE(waitFor([&] { return d.activeWindow() == dialog; }, 5000));
    // Selects what the field may already hold, so the typed answer replaces it instead of being
    // added to it.
    d.key("ctrl+a");
    d.type(answer);
    d.key("Return");
    ASSERT_TRUE(waitFor([&] { return d.windows(host.pid(), "^Jump to address$").empty(); }, 5000));
}

// The last "ui: view 0x..." line's address.
std::string lastView(const HostProgram &host) {
    // Works on one copy of the trace, so the offsets found below stay valid while the host keeps
    // writing.
    std::string err = host.err();
    size_t at = err.rfind("ui: view ");
    // The 9 is the length of "ui: view ", so "ui: view 0x401010" gives "0x401010". With no view
    // traced yet the result is empty; a last line still lacking its newline gives whatever has
    // arrived.
    return at == std::string::npos ? "" : err.substr(at + 9, err.find('\n', at) - at - 9);
}

// The last "ui: position ..." line's text.
std::string lastPosition(const HostProgram &host) {
    std::string err = host.err();
    size_t at = err.rfind("ui: position ");
    // The 13 is the length of "ui: position ". The text kept has the form ".text:00401010  name",
    // with two spaces before the name, which is why the tests search for names with two leading
    // spaces.
    return at == std::string::npos ? "" : err.substr(at + 13, err.find('\n', at) - at - 13);
}

// The order of the members matters: each is initialised from those above it, and destruction runs
// in reverse, so the host goes before the desktop it holds a reference to. A host that never gets
// ready leaves main at 0, which each test checks first.
struct SampleWindow {
    Desktop d;
    std::string db = d.scratch() + "/sample.qdb";
    HostProgram host{d, {testing_support::buildDir() + "/samples/quarry-sample", "--db", db}};
    WindowId main = host.waitUntilReady();
};

} // namespace

TEST(DesktopReferences, OpensAtTheEntryXListsTheUsesAndEnterFollowsThem) {
    SampleWindow s;
    ASSERT_NE(s.main, 0u) << s.host.err();
    const Desktop &d = s.d;
    const HostProgram &host = s.host;
    std::string start = testing_support::storedAddressOfName(s.db, "_start"),
                sbox = testing_support::storedAddressOfName(s.db, "aes_sbox");
    ASSERT_FALSE(start.empty());
    ASSERT_FALSE(sbox.empty());
    EXPECT_EQ(lastView(host), start) << "a file opens at its entry point\n" << host.err();
    EXPECT_TRUE(waitFor([&] { return lastPosition(host).find("  _start") != std::string::npos; }, 5000))
        << "the status bar names the function\n"
        << host.err();

    jump(d, host, s.main, "aes_sbox");
    // The newline in the pattern makes the whole address match, not just the beginning of a longer
    // one.
    ASSERT_TRUE(host.waitForErr("ui: view " + sbox + "\n", 5000)) << host.err();
    d.key("x");
    ASSERT_TRUE(host.waitForErr("ui: list opened xrefs to aes_sbox", 5000)) << host.err();
    ASSERT_TRUE(focusPane(d, host, "list xrefs to aes_sbox")) << host.err();
    d.key("ctrl+Home");
    d.key("Return");
    // The address of the use is not known beforehand, so any view other than the table counts as
    // the arrival and is kept for the steps back.
    ASSERT_TRUE(waitFor([&] { return lastView(host) != sbox; }, 5000)) << host.err();
    std::string use = lastView(host);
    EXPECT_EQ(lastPosition(host).find("main+0x") != std::string::npos, true)
        << "the use is in main: " << lastPosition(host);

    // The listing has the focus again: Enter on the use follows its operand to the table, Esc
    // goes back to the use, and again to the table the jump started from.
    d.key("Return");
    // Counts run over the whole trace, not from this step. The views go table, use, table, use,
    // table, so the table is awaited here for the second time and the use, after Esc, for its
    // second, then the table for its third.
    ASSERT_TRUE(host.waitForErr("ui: view " + sbox + "\n", 5000, 2)) << host.err();
    d.key("Escape");
    ASSERT_TRUE(host.waitForErr("ui: view " + use + "\n", 5000, 2)) << host.err();
    d.key("Escape");
    ASSERT_TRUE(host.waitForErr("ui: view " + sbox + "\n", 5000, 3)) << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(s.host.process().waitExit(20000), 0) << host.err();
}

TEST(DesktopReferences, TheFunctionsWindowFiltersAndJumps) {
    SampleWindow s;
    ASSERT_NE(s.main, 0u) << s.host.err();
    const Desktop &d = s.d;
    const HostProgram &host = s.host;
    std::string md5 = testing_support::storedAddressOfName(s.db, "md5_init");
    ASSERT_FALSE(md5.empty());
    ASSERT_TRUE(d.activate(s.main));
    d.key("shift+F3");
    ASSERT_TRUE(host.waitForErr("ui: list opened Functions", 5000)) << host.err();
    ASSERT_TRUE(focusPane(d, host, "list Functions")) << host.err();
    d.key("ctrl+f");
    d.type("md5_init");
    // Waiting for exactly one row proves the filter has been applied before Enter is pressed, so
    // the row that opens can only be the one for md5_init.
    ASSERT_TRUE(host.waitForErr("ui: list Functions: shows 1 rows", 5000)) << host.err();
    d.key("Return"); // back to the rows
    // The first Return only leaves the filter field; this one follows the remaining row.
    d.key("Return");
    ASSERT_TRUE(host.waitForErr("ui: view " + md5 + "\n", 5000)) << host.err();
    EXPECT_TRUE(waitFor([&] { return lastPosition(host).find("  md5_init") != std::string::npos; }, 5000))
        << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(s.host.process().waitExit(20000), 0) << host.err();
}

TEST(DesktopReferences, XOnAMatchListsTheReferencesToItsAddress) {
    SampleWindow s;
    ASSERT_NE(s.main, 0u) << s.host.err();
    const Desktop &d = s.d;
    const HostProgram &host = s.host;
    ASSERT_NE(openOptionsDialog(d, host, s.main), 0u) << host.err();
    d.key("Return"); // CONTINUE
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }")) << host.err() << host.out();
    // The list opens before the run is over, so the end of the run is awaited separately before
    // the window gets more keys.
    ASSERT_TRUE(host.waitForErr("ui: run ended"));
    ASSERT_TRUE(d.activate(s.main));
    ASSERT_TRUE(focusPane(d, host, "list { YARA Matches }")) << host.err();
    d.key("ctrl+f");
    d.type("AES S-box");
    ASSERT_TRUE(host.waitForErr("ui: list { YARA Matches }: shows 1 rows", 5000)) << host.err();
    d.key("Return"); // back to the rows
    d.key("x");
    // The row is a match, yet the title carries the symbol, which shows that the address of the
    // match was resolved to its name.
    ASSERT_TRUE(host.waitForErr("ui: list opened xrefs to aes_sbox", 5000)) << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(s.host.process().waitExit(20000), 0) << host.err();
}

// C++ names read demangled wherever the window shows them, and the name as kept still jumps.
TEST(DesktopReferences, CppNamesReadDemangledAndTheMangledNameJumps) {
    Desktop d;
    // The segment spans 0x401000 to 0x401020 but lists only 17 bytes, the last of them at
    // 0x401010, the address that carries the mangled name.
    std::string json = testing_support::writeFile(d.scratch() + "/cpp.json", R"({"arch": "x86_64",
      "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000", "end": "0x401020",
                    "bytes": "e8 0b 00 00 00 c3 90 90 90 90 90 90 90 90 90 90 c3"}],
      "names": [{"ea": "0x401010", "name": "_ZN4llvm14DomTreeBuilder9CalculateEv"}]})");
    HostProgram host(d, {json, "--db", d.scratch() + "/cpp.qdb"});
    WindowId main = host.waitUntilReady();
    ASSERT_NE(main, 0u) << host.err();
    jump(d, host, main, "_ZN4llvm14DomTreeBuilder9CalculateEv");
    ASSERT_TRUE(host.waitForErr("ui: view 0x401010\n", 5000)) << host.err();
    // Matching up to the newline proves that the demangled name stands alone, with no offset or
    // mangled form after it.
    EXPECT_TRUE(host.waitForErr("ui: position .text:00401010  llvm::DomTreeBuilder::Calculate()\n", 5000))
        << host.err();
    d.key("x");
    ASSERT_TRUE(host.waitForErr("ui: list opened xrefs to llvm::DomTreeBuilder::Calculate()\n", 5000))
        << host.err();

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}

// From the AES S-box in libcrypto to the function that uses it, as the reverse engineer does it.
TEST(DesktopReferences, FromTheAesSboxOfLibcryptoToTheFunctionThatUsesIt) {
    const std::string libcrypto = "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
    // The test depends on a library of the system, so it is skipped before any desktop or host is
    // started.
    if (access(libcrypto.c_str(), R_OK) != 0)
        GTEST_SKIP() << libcrypto << " is not installed";
    Desktop d;
    HostProgram host(d, {libcrypto, "--db", d.scratch() + "/libcrypto.qdb"});
    WindowId main = host.waitUntilReady(120000);
    ASSERT_NE(main, 0u) << host.err();
    ASSERT_NE(openOptionsDialog(d, host, main), 0u) << host.err();
    d.key("Return"); // CONTINUE
    ASSERT_TRUE(host.waitForErr("ui: list opened { YARA Matches }", 120000)) << host.err();
    ASSERT_TRUE(host.waitForErr("ui: run ended", 120000));
    ASSERT_TRUE(d.activate(main));
    ASSERT_TRUE(focusPane(d, host, "list { YARA Matches }")) << host.err();
    d.key("ctrl+f");
    d.type("AES S-box");
    // No row count is expected, as the number of matches depends on the installed library; the
    // first row is taken below.
    ASSERT_TRUE(host.waitForErr("ui: list { YARA Matches }: shows ", 5000)) << host.err();
    d.key("Return"); // back to the rows
    d.key("ctrl+Home");
    d.key("x");
    ASSERT_TRUE(host.waitForErr("ui: list opened xrefs to ", 5000)) << host.err();
    std::string err = host.err();
    // The 16 is the length of "ui: list opened ", so the title keeps its "xrefs to " part: "ui:
    // list opened xrefs to aes_sbox" would give "xrefs to aes_sbox", the form focusPane needs
    // after "list ".
    size_t title = err.rfind("ui: list opened xrefs to ") + 16;
    std::string list = err.substr(title, err.find('\n', title) - title);
    ASSERT_TRUE(focusPane(d, host, "list " + list)) << host.err();
    d.key("ctrl+Home");
    d.key("Return");
    // Only the start of the function name is checked, so any function beginning with AES_ will do,
    // at whatever offset the use lies.
    EXPECT_TRUE(waitFor([&] { return lastPosition(host).find("  AES_") != std::string::npos; }, 5000))
        << "the use lies in an AES function: " << lastPosition(host);

    d.key("ctrl+q");
    EXPECT_EQ(host.process().waitExit(20000), 0) << host.err();
}
