// The main window's own parts: File > Open, the plug-ins menu, the output window, ask_file.
#include "host/ui/file_dialogs.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/output_dock.hpp"
#include "host/ui/recent_files.hpp"
#include "sdk/sdk.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <fstream>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

// Searches all descendants and ignores the mnemonic mark, so "&Open..." is found as "Open...". The
// first match wins. When there is none, it records a failure and returns null.
QAction *menuAction(QWidget &window, const QString &text) {
    for (QAction *action : window.findChildren<QAction *>())
        if (action->text().remove('&') == text)
            return action;
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
}

void chooseFile(QDialog &dialog, const std::string &path) {
    // Typed into the file name field, as a person would: selectFile() leaves the field alone
    // while it has the focus, and the dialog's accept() reads the field.
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // The field is looked up by the object name Qt's own file dialog gives it; a native dialog has
    // no such child. Rejecting ends the dialog, so the test fails instead of waiting for an
    // answer.
    if (!name) {
        ADD_FAILURE() << "no file name field in the file dialog";
        dialog.reject();
        return;
    }
    name->setText(QString::fromStdString(path));
    dialog.accept();
    // accept() leaves the dialog open when it refuses the name, for example a file that does not
    // exist. It is then rejected so that the caller gets control back.
    if (dialog.isVisible()) {
        ADD_FAILURE() << "the file dialog did not take " << path;
        dialog.reject();
    }
}

QString firstAddress(host::MainWindow &window) {
    host::ListingModel &listing = window.listing().listing();
    return listing.data(listing.index(0, host::ListingModel::AddressColumn), Qt::DisplayRole).toString();
}

} // namespace

TEST(MainWindow, FileOpenAsksTheLoadAddressOfARawFileAndRemembersTheDatabase) {
    std::string dir = testing_support::makeTempDir();
    std::string raw = testing_support::writeFile(dir + "/blob.bin", std::string(64, '\x5a'));
    auto window = newWindow();

    // The answers are nested in the order the dialogs appear: file, bad base, warning, base again.
    // Each handler registers the one for the dialog after it, and the first must be registered
    // before the action is triggered.
    answerNextDialog([&](QDialog &files) {
        chooseFile(files, raw);
        answerNextDialog([](QDialog &base) {
            // A base that is no address is asked again.
            dynamic_cast<QInputDialog &>(base).setTextValue("zz");
            base.accept();
            answerNextDialog([](QDialog &warning) {
                // A pointer cast, so a dialog of another type is reported as a failed check and
                // still closed, where a reference cast would throw inside the handler.
                EXPECT_NE(dynamic_cast<QMessageBox *>(&warning), nullptr);
                warning.accept();
                answerNextDialog([](QDialog &again) {
                    dynamic_cast<QInputDialog &>(again).setTextValue("0x400000");
                    again.accept();
                });
            });
        });
    });
    menuAction(*window, "Open...")->trigger();

    ASSERT_TRUE(window->session().isOpen());
    EXPECT_EQ(firstAddress(*window), ".raw:00400000");
    // No database path was given anywhere, so it is derived from the input by appending ".qdb".
    EXPECT_EQ(window->session().databasePath(), raw + ".qdb");
    EXPECT_TRUE(window->windowTitle().endsWith(QString::fromStdString(raw + ".qdb")));
    // The newest entry comes first. value(0) gives an empty string for an empty list, so the check
    // fails without an out-of-range access.
    EXPECT_EQ(host::RecentFiles().list().value(0), QString::fromStdString(raw + ".qdb"));
}

TEST(MainWindow, ABadFileLeavesTheOpenDatabaseItsPluginsAndWindows) {
    std::string dir = testing_support::makeTempDir();
    auto window = newWindow();
    openAndAnalyse(*window, sampleOptions(dir));
    runQuarry(*window);
    ASSERT_EQ(window->listWindows().size(), 1u);
    // Matches, title and listing rows are recorded before the bad open, to be compared with what
    // is there after it.
    int matches = window->listWindows()[0]->rows().rowCount();
    ASSERT_EQ(window->pluginActions().size(), 1u);
    EXPECT_EQ(window->pluginActions()[0]->text(), "Quarry");
    EXPECT_EQ(window->pluginActions()[0]->shortcut(), QKeySequence("Ctrl+Y"));
    QString title = window->windowTitle();
    int rows = window->listing().listing().rowCount();

    host::OpenOptions bad;
    // The JSON breaks off inside the array, so the file can be read but not parsed.
    bad.input = testing_support::writeFile(dir + "/bad.json", "{\"segments\": [");
    bad.dbPath = dir + "/bad.qdb";
    QString error;
    EXPECT_FALSE(window->openFile(bad, &error));
    EXPECT_TRUE(error.contains(QString::fromStdString(bad.input))) << error.toStdString();
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(window->listing().listing().rowCount(), rows);
    ASSERT_EQ(window->pluginActions().size(), 1u) << "the plug-ins of the old database";
    ASSERT_EQ(window->listWindows().size(), 1u) << "its list window";
    EXPECT_EQ(window->listWindows()[0]->rows().rowCount(), matches) << "its rows still there";
    EXPECT_FALSE(std::ifstream(bad.dbPath).good()) << "no database written for bad input";
}

TEST(MainWindow, TheListingShowsTheInstructionsOnceTheAnalysisEnds) {
    std::string dir = testing_support::makeTempDir();
    host::OpenOptions options;
    // Eight one-byte instructions make eight rows. Left unexplored, the same bytes would form a
    // single row, so the row count shows that the analysis has run.
    options.input = testing_support::writeFile(
        dir + "/code.json", R"({"arch": "x86_64", "segments": [{"name": ".text", "class": "CODE", "type": 2,
                                "start": "0x1000", "end": "0x1008", "bytes": "90 90 c3 90 90 90 90 90"}]})");
    auto window = newWindow();
    openAndAnalyse(*window, options);
    host::ListingModel &listing = window->listing().listing();
    ASSERT_EQ(listing.rowCount(), 8);
    EXPECT_EQ(listing.data(listing.index(2, host::ListingModel::ItemColumn), Qt::DisplayRole).toString(),
              "ret");
}

TEST(MainWindow, TheOutputWindowFollowsMsgAndCanBeCopiedAndCleared) {
    auto window = newWindow();
    host::OutputDock &output = window->output();
    // Two calls build one line: the output adds no line break of its own between messages.
    msg("%s: %d", "half", 1);
    msg(" line\n");
    EXPECT_EQ(output.text(), "half: 1 line\n");

    // Enough lines to overflow the window. With nothing to scroll, value and maximum would both be
    // 0 and the check for the newest line would pass for no reason.
    for (int n = 0; n < 500; ++n)
        msg("line %d\n", n);
    QScrollBar *bar = output.findChild<QPlainTextEdit *>()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line is in view";

    // Nothing is selected, so the copy has to take the whole text. It comes before clear(), while
    // there is still text to compare.
    output.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), output.text());
    output.clear();
    EXPECT_TRUE(output.text().isEmpty());
}

TEST(MainWindow, AskFileShowsThePromptAndFilterAndReturnsThePick) {
    std::string dir = testing_support::makeTempDir();
    std::string rules = testing_support::writeFile(dir + "/mine.yar", "rule r { condition: true }\n");
    auto window = newWindow();

    answerNextDialog([&](QDialog &dialog) {
        auto &files = dynamic_cast<QFileDialog &>(dialog);
        EXPECT_EQ(files.windowTitle(), "Pick the rules");
        // The semicolon list becomes one Qt filter with its patterns separated by spaces, and the
        // host adds an entry for all files.
        EXPECT_EQ(files.nameFilters(), (QStringList{"Files (*.yar *.yara *.rules)", "All files (*)"}));
        chooseFile(dialog, rules);
    });
    const char *picked = ask_file(false, "*.yar;*.yara;*.rules", "Pick the %s", "rules");
    // Must stop the test here, because building a std::string from a null pointer is undefined.
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(std::string(picked), rules);

    // The next file of that filter is asked for in the folder of the last one.
    QString shownIn;
    // Reads the folder the dialog starts in, then cancels; a cancelled dialog makes ask_file()
    // return null.
    answerNextDialog([&](QDialog &dialog) {
        shownIn = dynamic_cast<QFileDialog &>(dialog).directory().absolutePath();
        dialog.reject();
    });
    EXPECT_EQ(ask_file(false, "*.yar;*.yara;*.rules", "Pick"), nullptr);
    EXPECT_EQ(shownIn, QString::fromStdString(dir));
}

TEST(MainWindow, RecentFilesAreAbsoluteAndAMissingOneIsSaidToGo) {
    std::string dir = testing_support::makeTempDir();
    testing_support::writeFile(
        dir + "/rel.json",
        R"({"segments": [{"name": "d", "class": "DATA", "type": "SEG_DATA", "start": "0x1000", "end": "0x1010"}]})");
    // The current directory belongs to the whole process, so it is put back after the open.
    QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir));
    auto window = newWindow();
    host::OpenOptions options;
    options.input = "rel.json";
    QString error;
    // Kept in a variable and asserted only after the directory is restored: a failing ASSERT
    // returns at once and would leave later tests in the temporary folder.
    bool opened = window->openFile(options, &error);
    QDir::setCurrent(before);
    ASSERT_TRUE(opened) << error.toStdString();
    // The input was given as "rel.json", yet the entry must hold the full path, since a relative
    // one would stop working once the current directory changes.
    QString absolute = QString::fromStdString(dir + "/rel.json.qdb");
    EXPECT_EQ(host::RecentFiles().list().value(0), absolute);

    // Never created on disk, only added to the list, so opening it must lead to the message.
    QString gone = QString::fromStdString(dir + "/gone.qdb");
    host::RecentFiles().add(gone);
    QString told;
    answerNextDialog([&](QDialog &box) {
        told = dynamic_cast<QMessageBox &>(box).text();
        box.accept();
    });
    window->openRecent(gone);
    EXPECT_TRUE(told.contains("no longer listed")) << told.toStdString();
    EXPECT_FALSE(host::RecentFiles().list().contains(gone));
    // Only the missing entry is dropped; the other one stays.
    EXPECT_TRUE(host::RecentFiles().list().contains(absolute));
}

// Digits without a mark are hexadecimal too: "401000" is 0x401000, not a decimal number. Spaces
// around the text are ignored. Sixteen f's are the largest value; the 17 digits of the last case
// would be 2^64, which no longer fits and gives no value, just like a prefix without digits.
TEST(FileDialogs, AddressesAreHexadecimalWithOrWithoutTheirMarks) {
    const std::pair<const char *, std::optional<uint64_t>> cases[] = {
        {"0x401000", 0x401000},
        {"401000", 0x401000},
        {"401000h", 0x401000},
        {" 0X10 ", 0x10},
        {"ffffffffffffffff", UINT64_MAX},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"zz", std::nullopt},
        {"10000000000000000", std::nullopt},
    };
    for (auto [text, value] : cases)
        EXPECT_EQ(host::parseAddress(text), value) << text;
}
