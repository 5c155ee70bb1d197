// Moving about as a person does from the keyboard: "Jump to address" (G), Esc back through the
// jumps and Ctrl-Enter forward, F6 and Shift-F6 between the panes.
#include "host/ui/hex_dock.hpp"
#include "host/ui/jump_target.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_navigation.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/output_dock.hpp"
#include "sdk/sdk.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

// Two segments, items, names (one of them looks like a number).
const char *const kDescription = R"({"arch": "x86_64",
  "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000", "end": "0x401100"},
               {"name": ".data", "class": "DATA", "type": "SEG_DATA", "start": "0x500000", "end": "0x500100"}],
  "items": [{"ea": "0x401000", "size": 16, "kind": "data"}, {"ea": "0x401040", "size": 8, "kind": "data"},
            {"ea": "0x500010", "size": 4, "kind": "data"}],
  "names": [{"ea": "0x401040", "name": "helper"}, {"ea": "0x500010", "name": "add"}]})";

// Sets only the input path and leaves every other option at its default. The description is
// written out anew on each call.
host::OpenOptions describedOptions() {
    std::string dir = testing_support::makeTempDir();
    host::OpenOptions options;
    options.input = testing_support::writeFile(dir + "/described.json", kDescription);
    return options;
}

// Types the answer into the next "Jump to address" dialog and presses Enter.
void answerJump(const QString &answer) {
    // Arm this before the key that opens the dialog. The answer is captured by value because the
    // handler runs after answerJump has returned, when the caller's string may be gone.
    answerNextDialog([answer](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Jump to address");
        QLineEdit *field = dialog.findChild<QLineEdit *>();
        // ASSERT_NE returns from this handler only, so after a failure the test itself runs on.
        ASSERT_NE(field, nullptr);
        // Typed keys then replace whatever text the field opened with, rather than being added to
        // it.
        field->selectAll();
        QTest::keyClicks(field, answer);
        QTest::keyClick(field, Qt::Key_Return);
    });
}

// The chooser below hands these arrays to its base class as pointers. At namespace scope they
// outlive every chooser.
const char *const kHeaders[] = {"Name"};
const int kWidths[] = {10};

// The smallest list that can open a window: one column, one row and no actions of its own.
struct OneRowChooser : chooser_multi_t {
    explicit OneRowChooser(const char *title) : chooser_multi_t(0, 1, kWidths, kHeaders, title) {}
    size_t get_count() const override { return 1; }
    // Writes element 0 without resizing, so the caller must pass cols with room for the one
    // column.
    void get_row(qstrvec_t *cols, int *, chooser_item_attrs_t *, size_t) const override {
        (*cols)[0] = "row";
    }
};

} // namespace

TEST(JumpTarget, NamesSegmentOffsetsAndAddresses) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    const host::Database &db = window->session().database();
    // How SEGMENT:NUMBER is read depends on where the number falls. In .data, 500020 is already an
    // address inside the segment and is taken as it is; 20 is not, so it becomes 0x500000 + 0x20 =
    // 0x500020. 1000 fails both ways, as the segment is only 0x100 bytes long. A name wins over a
    // number, which matters for "add", made of hexadecimal digits alone.
    struct Case {
        const char *text;
        ea_t ea;         // BADADDR: refused
        const char *why; // part of the reason
    } cases[] = {
        {"helper", 0x401040, ""},
        {"add", 0x500010, ""}, // the name, not the number 0xADD
        {"  401040h ", 0x401040, ""},
        {"0x500004", 0x500004, ""},
        {".data:500020", 0x500020, ""}, // as the listing shows it
        {".data:20", 0x500020, ""},     // an offset into the segment
        {".text:0401000", 0x401000, ""},
        {".data:1000", BADADDR, "neither an address nor an offset in .data"},
        {".bss:10", BADADDR, "no segment \".bss\""},
        {".text:zz", BADADDR, "\"zz\" is not a hexadecimal"},
        {"0x600000", BADADDR, "0x600000 lies in no segment"},
        {"nothing here", BADADDR, "No name, address or SEGMENT:OFFSET is \"nothing here\""},
        {"", BADADDR, "Type an address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString why;
        std::optional<ea_t> ea = host::parseJumpTarget(db, QString::fromUtf8(c.text), &why);
        // BADADDR stands for "no address", so accepted and refused answers go through the same
        // comparison.
        EXPECT_EQ(ea.value_or(BADADDR), c.ea);
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
    }
}

TEST(ListingNavigation, GJumpsEscGoesBackAndCtrlEnterForward) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    host::ListingView &listing = window->listing();
    // Keys to the listing of the active window: offscreen, nothing activates it after a dialog.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        listing.setFocus();
        QTest::keyClick(&listing, key, modifiers);
    };
    // The history checks below count back to this address, so the test stops here if the listing
    // opens anywhere else.
    ASSERT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401000));

    answerJump("helper");
    press(Qt::Key_G);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401040));
    EXPECT_EQ(window->session().screenEa, 0x401040u);
    answerJump(".data:10");
    // Ctrl-G opens the same dialog as plain G. The offset 10 in .data gives 0x500000 + 0x10 =
    // 0x500010.
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x500010));

    // A wrong answer says why, then asks again.
    QString warning;
    // Three dialogs follow one key press: the question, the warning and the question again. Each
    // handler arms the next one before it closes its own dialog, so no dialog is left waiting
    // without an answer.
    answerNextDialog([&](QDialog &dialog) {
        dialog.findChild<QLineEdit *>()->setText(QStringLiteral("nowhere"));
        answerNextDialog([&](QDialog &box) {
            // The cast to a reference throws if the dialog is not a message box, so no other
            // dialog can pass for the warning.
            warning = dynamic_cast<QMessageBox &>(box).text();
            answerNextDialog([](QDialog &again) { again.reject(); });
            box.accept();
        });
        dialog.accept();
    });
    press(Qt::Key_G);
    EXPECT_TRUE(warning.contains("nowhere")) << warning.toStdString();
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x500010)) << "cancelled: it stays";

    // The jumps so far went 0x401000, 0x401040, 0x500010. The refused answer added no step, so the
    // first Esc goes straight to 0x401040.
    press(Qt::Key_Escape);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401040));
    press(Qt::Key_Escape);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401000));
    press(Qt::Key_Escape); // nothing further back
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401000));
    // Goes forward one step only, which leaves 0x500010 still ahead for the next check.
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401040));

    // A jump that a list window asks for is kept too, and drops what lay ahead.
    jumpto(0x500004);
    // No item covers 0x500004. Unexplored bytes share a row, and the selected address is the one
    // where that row starts.
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x500000));
    // Before the jump 0x500010 lay ahead. Had it been kept, this key would go there.
    press(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x500000)) << "nothing ahead after a new jump";
    // The place that jumpto left was recorded, so Esc returns to it.
    press(Qt::Key_Escape);
    EXPECT_EQ(listing.selectedAddress(), std::optional<ea_t>(0x401040));
}

TEST(PaneFocus, F6GoesRoundTheListingTheHexViewTheListWindowsAndTheOutputWindow) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    ASSERT_EQ((new OneRowChooser("First"))->choose(), 0);
    ASSERT_EQ((new OneRowChooser("Second"))->choose(), 0); // a tab behind the first
    std::vector<host::ListWindowDock *> lists = window->listWindows();
    ASSERT_EQ(lists.size(), 2u);
    // The focus goes to the text edit inside the dock, not to the dock, so the edit is what the
    // checks compare with.
    QWidget *output = window->output().findChild<QPlainTextEdit *>();
    // The order F6 must follow when it starts from the listing. The listing stands last, so five
    // presses make a full round and end where they began.
    std::vector<QWidget *> round = {window->hexView().view(), lists[0]->view(), lists[1]->view(), output,
                                    &window->listing()};

    window->listing().setFocus();
    for (QWidget *expected : round) {
        // The key goes to whatever has the focus now, so each step starts from the pane that the
        // last step reached.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->metaObject()->className();
        EXPECT_TRUE(expected->isVisible()) << "raised when it hid behind a tab";
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), output);

    window->output().close(); // a closed pane is passed over
    // The focus is put back on the listing, so that the step backward starts next to the closed
    // pane.
    window->listing().setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), lists[1]->view());
    // Crosses the gap the other way: forward from the last list window straight to the listing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    EXPECT_EQ(QApplication::focusWidget(), &window->listing());
}
