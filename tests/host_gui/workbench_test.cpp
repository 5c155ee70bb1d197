// What a person does after a match: comments and names changed by hand and undone, searches for
// bytes and text, the hex view beside the listing, stepping through a list from the listing.
#include "host/ui/edit_actions.hpp"
#include "host/ui/hex_dock.hpp"
#include "host/ui/list_review.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/search_actions.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"
#include "tests/support/stored_text.hpp"
#include "tests/support/workbench_description.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

// Drives an analysed window through hand edits, searches, list steps and the hex view, then
// compares what the listing shows, what the database in memory holds and what is stored in the
// file. Each test builds its own Workbench, picks an address with at(), arms the answers to the
// coming dialogs and only then calls the action that opens them. The file is read back while the
// window is still open, which proves that a change is saved at once and not on closing.
struct Workbench {
    // Members are built in the order they are declared, so the directory exists before the
    // constructor body writes the description into it.
    std::string dir = testing_support::makeTempDir();
    std::unique_ptr<host::MainWindow> window = newWindow(testing_support::makeTempDir()); // no plug-ins
    host::OpenOptions options;
    Workbench() {
        options.input =
            testing_support::writeFile(dir + "/bench.json", testing_support::kWorkbenchDescription);
        // The database path is chosen here so that the tests can open the same file themselves
        // with storedText and storedName.
        options.dbPath = dir + "/bench.qdb";
        openAndAnalyse(*window, options);
    }
    host::Database &db() { return window->session().database(); }
    host::EditActions &edits() { return window->editActions(); }
    // ASSERT_TRUE leaves only this helper when it fails, so the test goes on from the old address.
    void at(ea_t ea) { ASSERT_TRUE(window->listing().showAddress(ea)); }
    // With nothing selected this gives BADADDR, so a comparison with a real address fails instead
    // of throwing.
    ea_t current() { return window->listing().selectedAddress().value_or(BADADDR); }
    // Whether the listing's current row holds ea (unexplored bytes share rows).
    bool shows(ea_t ea) {
        // Rows are compared instead of addresses, because a hit can lie in the middle of a row
        // while the selected address is the row's start.
        host::ListingModel &m = window->listing().listing();
        return m.rowOf(current()) == m.rowOf(ea);
    }
    QString status() { return window->statusBar()->currentMessage(); }
};

// The text typed into the next input dialog, then OK.
void answerText(const QString &text) {
    // The text is copied into the handler, which runs only when the dialog opens, after answerText
    // has returned.
    answerNextDialog([text](QDialog &dialog) {
        auto &input = dynamic_cast<QInputDialog &>(dialog);
        input.setTextValue(text);
        input.accept();
    });
}

QString commentShown(host::MainWindow &window, ea_t ea) {
    host::ListingModel &m = window.listing().listing();
    return m.data(m.index(m.rowOf(ea), host::ListingModel::CommentColumn), Qt::DisplayRole).toString();
}

// The address is in decimal: 5242880 is 0x500000, the start of the table.
const std::string kMarkQuery = "SELECT text FROM comments WHERE ea = 5242880 AND repeatable = 1";

TEST(Workbench, AMarkIsEditedDeletedAndBackThroughUndoAndRedoEachChangeSavedAtOnce) {
    Workbench w;
    // The edit is made from the middle of the item, yet the comment that changes is the one at its
    // start, 0x500000.
    w.at(0x500008); // inside the table: its item's comment
    EXPECT_EQ(commentShown(*w.window, 0x500000), "; #YARA: \"AES S-box\" ");

    answerText("false positive");
    w.edits().editComment();
    EXPECT_EQ(commentShown(*w.window, 0x500000), "; false positive");
    EXPECT_EQ(testing_support::storedText(w.options.dbPath, kMarkQuery), "false positive")
        << "saved before the host closes";

    w.edits().deleteComment();
    EXPECT_EQ(testing_support::storedText(w.options.dbPath, kMarkQuery), "");
    // The entry itself is gone, so a deleted comment is not kept as a blank one.
    EXPECT_EQ(w.db().comments(true).count(0x500000), 0u);

    // Undo takes the newest change first: this one brings back the deleted comment, and the next
    // one brings back the mark from before the edit, with its trailing blank.
    w.edits().undo();
    EXPECT_EQ(testing_support::storedText(w.options.dbPath, kMarkQuery), "false positive");
    w.edits().undo();
    EXPECT_EQ(testing_support::storedText(w.options.dbPath, kMarkQuery), "#YARA: \"AES S-box\" ");
    w.edits().undo(); // nothing more to undo
    // Redo repeats the oldest undone change, the edit, and leaves the deletion undone. The surplus
    // undo before it does not disturb this.
    w.edits().redo();
    EXPECT_EQ(w.db().comments(true).at(0x500000), "false positive");
    EXPECT_EQ(commentShown(*w.window, 0x500000), "; false positive");
}

// A change the file refuses is not made at all, and the person is told.
TEST(Workbench, AChangeTheFileRefusesLeavesTheDatabaseAsItWas) {
    Workbench w;
    w.at(0x500000);
    w.window->session().store().begin(); // a plug-in's transaction is under way
    bool told = false;
    // The cast to a pointer gives null for any other kind of dialog, so told turns true only for a
    // message box.
    answerNextDialog([&](QDialog &warning) {
        told = dynamic_cast<QMessageBox *>(&warning) != nullptr;
        warning.accept();
    });
    w.edits().deleteComment();
    EXPECT_TRUE(told);
    // Committing first makes the last check stricter: if the deletion had slipped into the open
    // transaction, it would now be in the file.
    w.window->session().store().commit();
    EXPECT_EQ(w.db().comments(true).at(0x500000), "#YARA: \"AES S-box\" ");
    EXPECT_EQ(testing_support::storedText(w.options.dbPath, kMarkQuery), "#YARA: \"AES S-box\" ");
}

TEST(Workbench, ARenameShowsWhereverTheAddressIsUsedAndUndoTakesItBack) {
    Workbench w;
    w.at(0x500000);
    answerText("aes_sbox");
    w.edits().rename();
    EXPECT_EQ(w.db().addressOfName("aes_sbox"), std::optional<ea_t>(0x500000));
    // An address has one name here, so the new name replaces the old one and does not stand beside
    // it.
    EXPECT_EQ(w.db().addressOfName("table"), std::nullopt);
    EXPECT_EQ(testing_support::storedName(w.options.dbPath, 0x500000), "aes_sbox");
    host::ListingModel &m = w.window->listing().listing();
    // The label has the row just above its item.
    int label = m.rowOf(0x500000) - 1;
    EXPECT_EQ(m.data(m.index(label, host::ListingModel::ItemColumn), Qt::DisplayRole).toString(),
              "aes_sbox:");

    // A name another address has, or one with blanks, is asked again; cancel keeps the name.
    w.at(0x401000);
    answerText("aes_sbox");
    // The chain is: warning about the taken name, the question again, warning about the blank, and
    // the question once more, which is cancelled. Arming after accept() is early enough because
    // accept() only ends the dialog, and the next one opens after this handler has returned.
    answerNextDialog([](QDialog &warning) {
        // The warning names the address that already holds the name.
        EXPECT_TRUE(dynamic_cast<QMessageBox &>(warning).text().contains("0x500000"));
        warning.accept();
        answerNextDialog([](QDialog &again) {
            dynamic_cast<QInputDialog &>(again).setTextValue("two words");
            again.accept();
            answerNextDialog([](QDialog &warning2) {
                warning2.accept();
                answerNextDialog([](QDialog &last) { last.reject(); });
            });
        });
    });
    w.edits().rename();
    EXPECT_EQ(w.db().nameAt(0x401000), nullptr);

    // A single undo reaches the first rename, so the two refused names left no step of their own.
    w.edits().undo();
    EXPECT_EQ(w.db().addressOfName("table"), std::optional<ea_t>(0x500000));
    EXPECT_EQ(testing_support::storedName(w.options.dbPath, 0x500000), "table");
}

// The next search dialog answered: the text, the options, and Find or Find all.
void answerSearch(const QString &text, bool backward, bool all = false, bool matchCase = false) {
    // Captured by value, since the arguments are gone by the time the dialog opens.
    answerNextDialog([=](QDialog &dialog) {
        dialog.findChild<QLineEdit *>("pattern")->setText(text);
        // The boxes are told apart by label: one containing "up" sets the direction, and every
        // other box gets matchCase. A new check box in the dialog would be set by matchCase too.
        for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
            box->setChecked(box->text().contains("up") ? backward : matchCase);
        clickButton(dialog, all ? "Find all" : "Find");
    });
}

TEST(Workbench, BytesAndTextAreFoundForwardBackwardAndAgainFromTheLastHit) {
    Workbench w;
    host::SearchActions &search = w.window->search();
    w.at(0x401000);
    answerSearch("48 8B 05 ?? ?? 33", false);
    search.askBytes();
    EXPECT_EQ(w.current(), 0x401030u);
    EXPECT_TRUE(w.status().contains("found at 0x401030")) << w.status().toStdString();
    // Repeats the last pattern from beyond the last hit. When nothing is found the current address
    // stays where it was.
    search.nextBytes();
    EXPECT_EQ(w.current(), 0x401030u);
    EXPECT_TRUE(w.status().contains("not found")) << w.status().toStdString();

    // The bytes at the current address, 0x401030, match as well, but the search starts before them
    // and so reaches 0x401000.
    answerSearch("48 8B 05", true);
    search.askBytes();
    EXPECT_EQ(w.current(), 0x401000u) << "backward: the hit before the current address";

    // Text: either case unless asked, in ASCII and UTF-16LE; the next hit comes from inside an item.
    answerSearch("aes", false);
    search.askText();
    EXPECT_TRUE(w.shows(0x401010));
    search.nextText();
    EXPECT_TRUE(w.shows(0x401020));
    EXPECT_TRUE(w.status().contains("found at 0x401020")) << w.status().toStdString();
    search.nextText();
    EXPECT_TRUE(w.status().contains("not found")) << "the last hit, though the row began before it";
    // Starts over from the top, as the searches above left the listing at the last hit.
    w.at(0x401000);
    answerSearch("ES", false, false, true);
    search.askText();
    // The text found earlier at 0x401010 is "AES" in some case; its "ES" begins one byte later, at
    // 0x401011, inside the item.
    EXPECT_TRUE(w.status().contains("found at 0x401011")) << w.status().toStdString();
    answerSearch("eS", false, false, true);
    search.askText();
    EXPECT_TRUE(w.status().contains("not found")) << "the case must match";

    bool warned = false;
    // Two answers are armed for one call and are used in order: the search dialog first, then the
    // warning about its text.
    answerSearch("48 8", false);
    answerNextDialog([&](QDialog &warning) {
        warned = dynamic_cast<QMessageBox *>(&warning) != nullptr;
        warning.accept();
    });
    search.askBytes();
    EXPECT_TRUE(warned) << "half a byte is said to be wrong";
}

TEST(Workbench, FindAllListsEveryHitAndItsRowsJumpAndStepFromTheListing) {
    Workbench w;
    w.at(0x401000);
    answerSearch("48 8b 05", false, true);
    w.window->search().askBytes();
    std::vector<host::ListWindowDock *> lists = w.window->listWindows();
    ASSERT_EQ(lists.size(), 1u);
    // The title keeps the pattern as it was typed, in small letters, while the rows print the
    // bytes in capitals.
    EXPECT_EQ(lists[0]->windowTitle(), "Occurrences of bytes 48 8b 05");
    EXPECT_EQ(lists[0]->allRowsAsText(),
              "Address\tBytes\n.text:00401000\t48 8B 05\n.text:00401030\t48 8B 05\n");

    // Ctrl-Down from the listing: the list's next row, entered; the listing keeps the focus.
    w.window->activateWindow();
    w.window->listing().setFocus();
    // No row has been entered yet, so the first step enters the first row and does not skip to the
    // second.
    ASSERT_TRUE(w.window->listReview().step(1));
    EXPECT_EQ(w.current(), 0x401000u);
    ASSERT_TRUE(w.window->listReview().step(1));
    EXPECT_EQ(w.current(), 0x401030u);
    EXPECT_FALSE(w.window->listReview().step(1)) << "no row after the last";
    // The failed step left the position on the last row, so one step back reaches the first.
    ASSERT_TRUE(w.window->listReview().step(-1));
    EXPECT_EQ(w.current(), 0x401000u);
    EXPECT_EQ(lists[0]->view()->currentIndex().row(), 0);
}

TEST(Workbench, TheHexViewHighlightsTheCurrentItemAndTheListingFollowsItsBytes) {
    Workbench w;
    host::HexDock &hex = w.window->hexView();
    host::HexModel &m = hex.model();
    w.at(0x401000);
    // The item at 0x401000 is seven bytes long, so 0x401006 is its last byte and 0x401007 the
    // first one outside it.
    QModelIndex first = m.indexOf(0x401000), last = m.indexOf(0x401006), after = m.indexOf(0x401007);
    EXPECT_EQ(m.data(first, Qt::DisplayRole).toString(), "48");
    EXPECT_EQ(m.data(m.index(first.row(), 0), Qt::DisplayRole).toString(), ".text:00401000");
    EXPECT_EQ(m.data(m.index(1, host::HexModel::kFirstCharColumn), Qt::DisplayRole).toString(), "A");
    EXPECT_TRUE(m.data(last, Qt::BackgroundRole).isValid()) << "the whole item is highlighted";
    EXPECT_FALSE(m.data(after, Qt::BackgroundRole).isValid());
    EXPECT_EQ(m.data(m.indexOf(0x500000), Qt::DisplayRole).toString(), "??") << "not in the file";

    hex.view()->setCurrentIndex(m.indexOf(0x401030));
    EXPECT_EQ(w.current(), 0x401030u);
    // Picks the byte through the character columns: the fifth one in the row that starts at
    // 0x500000 stands for 0x500004.
    hex.view()->setCurrentIndex(m.index(m.indexOf(0x500004).row(), host::HexModel::kFirstCharColumn + 4));
    EXPECT_EQ(w.current(), 0x500000u) << "a byte inside an item moves the listing to the item";
    // The listing follows the hex view, but its move to the start of the item must not come back
    // and pull the hex view to 0x500000.
    EXPECT_EQ(m.addressOf(hex.view()->currentIndex()), std::optional<ea_t>(0x500004))
        << "the byte stays current";
}

} // namespace
