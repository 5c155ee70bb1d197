// What a person does with a list window's rows: sorting by a header click, filtering, copying and
// saving them, and columns wide enough for their addresses. The chooser always sees its own rows.
#include "host/ui/list_window_dock.hpp"
#include "host/ui/row_order.hpp"
#include "sdk/sdk.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <iostream>
#include <memory>
#include <numeric>
#include <random>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace gui_testing;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Declared before the window in each test: the window deletes the chooser, which reads these.
struct Table {
    Rows rows;
    // One entry for each Enter, oldest first, holding the chooser's row numbers in the order they
    // were passed.
    std::vector<std::vector<size_t>> entered;
};

const char *const kHeaders[] = {"Address", "Description"};
const int kWidths[] = {12, 10};

// Serves the rows of a Table that the test owns. It keeps a reference, so a row added to the table
// shows up after the next refresh.
class TableChooser : public chooser_multi_t {
public:
    explicit TableChooser(Table &table) : chooser_multi_t(0, 2, kWidths, kHeaders, "Table"), table_(table) {}

    size_t get_count() const override { return table_.rows.size(); }
    void get_row(qstrvec_t *cols, int *, chooser_item_attrs_t *, size_t n) const override {
        for (size_t c = 0; c < 2; ++c)
            (*cols)[c] = table_.rows[n][c].c_str();
    }
    cbres_t enter(sizevec_t *sel) override {
        // The selection is copied, because the test looks at it after this call has returned.
        table_.entered.emplace_back(sel->begin(), sel->end());
        return NOTHING_CHANGED;
    }

private:
    Table &table_;
};

// Chosen so that orders differ: by address value the rows run 3, 2, 0, 1 (0x10, 0xFFFFF, 0x401000,
// 0x500000), while by text ".data" would come first. "Alpha" and "alpha" are equal without case,
// and the tab tests what copying does to a separator inside a cell.
const Rows kRows = {
    {".text:0401000", "beta"},         // 0
    {".data:0500000", "Alpha"},        // 1
    {".text:00FFFFF", "gamma\tdelta"}, // 2
    {"seg:0000010", "alpha"},          // 3
};

// Needs the main window from newWindow() to be the active one, since the dock is looked up there.
// The chooser is not deleted here: its window does that. The newest dock is the last in the list.
host::ListWindowDock &open(Table &table) {
    EXPECT_EQ((new TableChooser(table))->choose(), 0);
    return *dynamic_cast<host::MainWindow &>(*QApplication::activeWindow()).listWindows().back();
}

// Column 0 of every shown row, as the window shows it.
std::vector<std::string> shownColumn(host::ListWindowDock &dock, int column = 0) {
    std::vector<std::string> out;
    const QAbstractItemModel &m = *dock.view()->model();
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.data(m.index(r, column), Qt::DisplayRole).toString().toStdString());
    return out;
}

// Turns the dock's selection, in the chooser's row numbers, into a plain vector that can be
// compared with EXPECT_EQ.
std::vector<size_t> selected(const host::ListWindowDock &dock) {
    sizevec_t rows = dock.selection();
    return {rows.begin(), rows.end()};
}

// Clicks the middle of the section, clear of the edges, where a press would start resizing the
// column. A section at 100 that is 60 wide is clicked at 130.
void clickHeader(QTableView &view, int section) {
    QHeaderView &header = *view.horizontalHeader();
    QPoint at(header.sectionViewportPosition(section) + header.sectionSize(section) / 2, header.height() / 2);
    QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
}

// A folder whose file system takes nothing more: a small tmpfs, filled up or made read-only, where
// the test may mount one; a folder without write permission otherwise. Unmounted at the end.
class RefusingFolder {
public:
    enum Kind { Full, ReadOnly };
    explicit RefusingFolder(Kind kind) : dir_(testing_support::makeTempDir()) {
        // Mounting needs privileges; when it fails, the folder stays an ordinary one and mounted_
        // remains false.
        mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256k") == 0;
        // Without a mount a full disk cannot be made at all, and a read-only folder works by
        // permissions alone, which root is not bound by. In both cases usable_ stays false.
        if (!mounted_ && (kind == Full || geteuid() == 0))
            return; // root writes into any folder that is not on a read-only mount
        // The old file has to be written first, while the folder still accepts writes.
        testing_support::writeFile(dir_ + "/rows.tsv", "the rows saved before\n");
        usable_ = true;
        if (kind == ReadOnly && mounted_)
            usable_ = ::mount("tmpfs", dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
        else if (kind == ReadOnly)
            usable_ = ::chmod(dir_.c_str(), 0555) == 0;
        else if (FILE *filler = std::fopen((dir_ + "/filler").c_str(), "wb")) {
            std::string block(4096, '\0');
            // Each block is flushed at once, because a buffered fwrite() can succeed before the
            // file system reports that it is full. With 256 KiB and blocks of 4 KiB the loop ends
            // after 64 blocks at the latest.
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                   std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }
    }
    // A mount that is still busy is detached lazily instead, so it goes once its last user is
    // done. The chmod gives the owner back the write permission taken for the read-only case.
    ~RefusingFolder() {
        if (mounted_ && ::umount(dir_.c_str()) != 0)
            ::umount2(dir_.c_str(), MNT_DETACH);
        ::chmod(dir_.c_str(), 0700);
    }
    // A copy would unmount the same folder a second time.
    RefusingFolder(const RefusingFolder &) = delete;
    RefusingFolder &operator=(const RefusingFolder &) = delete;

    bool usable() const { return usable_; }
    const std::string &dir() const { return dir_; }
    // The filler is left out because it belongs to the set-up, so the result can be compared with
    // the files a save may leave behind.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR *folder = opendir(dir_.c_str())) {
            while (dirent *entry = readdir(folder))
                if (entry->d_name[0] != '.' && std::string(entry->d_name) != "filler")
                    names.push_back(entry->d_name);
            closedir(folder);
        }
        return names;
    }

private:
    std::string dir_;
    bool mounted_ = false;
    bool usable_ = false;
};

// Answers the dialogs of "Save as TSV..." as a person would: the file's name, yes to replacing
// it, and the warning read and closed. The warning's text, once it has been shown. Each answer
// is given after the poll returns: the next dialog may open inside it.
std::shared_ptr<QString> answerSaveDialogs(const std::string &path) {
    // Shared between the timer and the test, so it outlives whichever finishes first. An empty
    // string means that the warning has not been shown yet.
    auto warning = std::make_shared<QString>();
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, path, warning] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // A Yes button marks the question about replacing the file. The poll goes on after it,
            // since the warning is still to come.
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                QTimer::singleShot(0, yes, &QAbstractButton::click); // replace the file: yes
                return;
            }
            if (!warning->isEmpty())
                return;
            *warning = box->windowTitle() + ": " + box->text();
            // The warning is the last dialog of a failed save, so the polling ends here.
            poll->stop();
            poll->deleteLater();
            QTimer::singleShot(0, box, &QDialog::accept);
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            // "fileNameEdit" is the object name that Qt's own file dialog gives its name field; a
            // native dialog has no such child.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString(path));
            // QFileDialog declares accept() protected while it is public in QDialog, hence the
            // cast. The call is virtual, so the file dialog's own version still runs.
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
        }
    });
    poll->start();
    return warning;
}

// A failed save says so in a message box and leaves the file that was there as it was, with no
// temporary file beside it.
TEST(ListWindowRows, SaveAsTsvThatCannotBeWrittenWarnsAndKeepsTheOldFile) {
    for (RefusingFolder::Kind kind : {RefusingFolder::Full, RefusingFolder::ReadOnly}) {
        SCOPED_TRACE(kind == RefusingFolder::Full ? "full disk" : "read-only folder");
        // Declared before the window, so it is destroyed after it: nothing of the window is left
        // when the folder is unmounted.
        RefusingFolder folder(kind);
        // A machine that can make no such folder skips the case with a note and does not fail the
        // test.
        if (!folder.usable()) {
            std::cout << "no folder that refuses writes can be made here\n";
            continue;
        }
        Table table{kRows, {}};
        auto window = newWindow();
        host::ListWindowDock &dock = open(table);
        std::string path = folder.dir() + "/rows.tsv";
        std::shared_ptr<QString> warning = answerSaveDialogs(path);
        // The save is queued, so it begins inside the event processing of waitUntil(), where the
        // poll timer also runs and can answer its dialogs.
        QTimer::singleShot(0, &dock, [&dock] { dock.saveAsTsv(); });
        EXPECT_TRUE(waitUntil([&] { return !warning->isEmpty(); }, 10000));
        EXPECT_TRUE(
            warning->startsWith(QStringLiteral("Save as TSV: Cannot save ") + QString::fromStdString(path)))
            << warning->toStdString();
        EXPECT_EQ(testing_support::readFile(path), "the rows saved before\n");
        // A leftover temporary file would show up as a second name.
        EXPECT_EQ(folder.files(), std::vector<std::string>{"rows.tsv"});
    }
}

} // namespace

TEST(RowOrder, SortsByValueWhenEveryTextIsANumberElseByTextIgnoringCase) {
    // The expected order lists row numbers of the input: {3, 2, 0, 1} puts the empty text first,
    // then 0xFFFFF, 0x401000 and 0x500000. In the mixed case "c d:1" is no address, so the texts
    // decide and give 0, 1, 2, where values would give 2, 1, 0.
    struct Case {
        const char *name;
        std::vector<std::string> texts;
        int format;
        std::vector<uint32_t> ascending;
    } cases[] = {
        {"addresses by value, not by segment",
         {".text:0401000", ".data:0500000", ":00FFFFF", ""},
         0,
         {3, 2, 0, 1}},
        {"decimals, negatives first", {"10", "-3", "9", "0"}, 0, {1, 3, 2, 0}},
        {"hexadecimal when the column says so", {"ff", "0x10", "A"}, CHCOL_HEX, {2, 1, 0}},
        {"hexadecimal words are text otherwise", {"ff", "10", "A"}, 0, {1, 2, 0}},
        {"one text that is no address makes the column text", {"a:10", "b:9", "c d:1"}, 0, {0, 1, 2}},
        {"case is ignored, equal texts keep their order", {"b", "B", "a", "b"}, 0, {2, 0, 1, 3}},
        {"non-ASCII letters fold too", {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "z"}, 0, {2, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::sortedRows(c.texts, false, c.format), c.ascending);
    }
    // Descending keeps equal texts in the chooser's order as well.
    EXPECT_EQ(host::sortedRows({"b", "B", "a", "b"}, true), (std::vector<uint32_t>{0, 1, 3, 2}));
}

// Many rows: the order of a plain stable sort by value, empty texts first, in both directions,
// with values that repeat, share their high digits, or span the whole range.
TEST(RowOrder, ManyValuesSortAsAStableSortDoes) {
    // A fixed seed gives the same rows on each run, so a failure can be repeated.
    std::mt19937_64 random(10);
    // The mask sets how far the values spread. With 0xff, 20000 rows share 256 values, so ties are
    // common; with 0xffffff the high digits agree; with all bits set the sum may wrap around,
    // which is well defined for unsigned numbers.
    for (uint64_t spread : {uint64_t(0xff), uint64_t(0xffffff), ~uint64_t(0)}) {
        std::vector<std::string> texts;
        // The flag is compared first and is false for an empty text, so empty rows sort before any
        // address, even one of value 0.
        std::vector<std::pair<bool, uint64_t>> values;
        for (int n = 0; n < 20000; ++n) {
            // About one row in fifty is empty, some 400 of 20000. All of them get the value 0, so
            // they tie with each other and must keep their order.
            bool empty = random() % 50 == 0;
            uint64_t value = 0x140000000 + (random() & spread);
            char text[32];
            std::snprintf(text, sizeof text, ".text:%016llX", static_cast<unsigned long long>(value));
            texts.push_back(empty ? "" : text);
            values.push_back({!empty, empty ? 0 : value});
        }
        for (bool descending : {false, true}) {
            std::vector<uint32_t> expected(texts.size());
            std::iota(expected.begin(), expected.end(), 0u);
            std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
                // Descending swaps the operands instead of reversing the sorted result, which
                // leaves equal rows in their original order.
                return descending ? values[b] < values[a] : values[a] < values[b];
            });
            EXPECT_EQ(host::sortedRows(texts, descending), expected) << spread << " " << descending;
        }
    }
}

// In "xaaab" the search for "aab" meets "aa" at index 1 and then fails on the third "a". The match
// starts at index 2, inside the failed attempt, so a search that resumed after the mismatch would
// miss it.
TEST(RowFilter, FindsTheTextInAnyColumnWithoutRegardToCase) {
    struct Case {
        const char *filter, *first, *second;
        bool matches;
    } cases[] = {
        {"aab", "xaaab", "", true},       // a partial match just before the real one
        {"AAB", "xaAaBy", "", true},      // case on either side
        {"abc", "ab", "bc", false},       // not across columns
        {"abc", "", "zzabc", true},       // at the end of the second column
        {"abcd", "abc", "", false},       // a column shorter than the text
        {"b.c", "abxc", "ab.cd", true},   // no pattern characters
        {"ärger", "Der ÄRGER", "", true}, // beyond ASCII: case folding
        {"aa", "a", "a", false},
    };
    for (const Case &c : cases) {
        qstrvec_t cols;
        // Two cells are passed separately, so "ab" followed by "bc" shows whether the filter
        // wrongly joins columns: joined, they would contain "abbc", and "a" followed by "a" would
        // contain "aa".
        cols.push_back(c.first);
        cols.push_back(c.second);
        EXPECT_EQ(host::RowFilter(QString::fromUtf8(c.filter)).matches(cols), c.matches)
            << c.filter << " in " << c.first << "|" << c.second;
    }
}

// Checks the mapping between the rows as shown and the chooser's own numbers through sorting,
// Enter and a refresh.
TEST(ListWindowRows, HeaderClicksSortAndEnterGetsTheChoosersOwnRows) {
    Table table{kRows, {}};
    auto window = newWindow();
    host::ListWindowDock &dock = open(table);
    QTableView &view = *dock.view();
    EXPECT_EQ(shownColumn(dock),
              (std::vector<std::string>{".text:0401000", ".data:0500000", ".text:00FFFFF", "seg:0000010"}))
        << "the chooser's order until a header is clicked";
    // The first click sorts ascending by value: 0x10, 0xFFFFF, 0x401000, 0x500000.
    clickHeader(view, 0);
    EXPECT_EQ(shownColumn(dock),
              (std::vector<std::string>{"seg:0000010", ".text:00FFFFF", ".text:0401000", ".data:0500000"}));
    clickHeader(view, 0);
    EXPECT_EQ(shownColumn(dock).front(), ".data:0500000") << "a second click reverses";
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // A click on another column starts ascending again, although the last sort was descending.
    // "Alpha" is row 1 and "alpha" row 3, so the tie keeps that order.
    clickHeader(view, 1);
    EXPECT_EQ(shownColumn(dock, 1), (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma\tdelta"}));

    // The top row shown is the chooser's row 1; the last two are its rows 0 and 2.
    view.selectRow(0);
    QTest::keyClick(&view, Qt::Key_Return);
    // Shown rows 2 and 3 are "beta" and "gamma", which the chooser knows as rows 0 and 2.
    view.selectRow(2);
    view.selectionModel()->select(view.model()->index(3, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(table.entered.size(), 2u);
    EXPECT_EQ(table.entered[0], (std::vector<size_t>{1}));
    EXPECT_EQ(table.entered[1], (std::vector<size_t>{0, 2})) << "top to bottom as shown";

    // New rows from the chooser are sorted in; the selected rows stay selected.
    table.rows.push_back({"seg:0000001", "aardvark"});
    // The table was changed behind the window's back, so the rows are read again only on this
    // call.
    dock.refresh();
    EXPECT_EQ(shownColumn(dock, 1).front(), "aardvark");
    // The new row is shown on top and moves the others down by one, yet the selection still names
    // the same chooser rows.
    EXPECT_EQ(selected(dock), (std::vector<size_t>{0, 2}));
}

TEST(ListWindowRows, CtrlFFiltersAnyColumnIgnoringCaseAndEscClears) {
    Table table{kRows, {}};
    auto window = newWindow();
    host::ListWindowDock &dock = open(table);
    QTableView &view = *dock.view();
    view.setFocus();
    // Nothing is sorted yet, so shown row 3 is also the chooser's row 3, "alpha", which the filter
    // "ALP" keeps.
    view.selectRow(3);
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(dock.filterField()->hasFocus());
    QTest::keyClicks(dock.filterField(), "ALP");
    EXPECT_EQ(shownColumn(dock, 1), (std::vector<std::string>{"Alpha", "alpha"}));
    EXPECT_EQ(selected(dock), (std::vector<size_t>{3})) << "a selected row that stays shown stays selected";
    // With the old text selected, the first key typed replaces it instead of adding to it.
    dock.filterField()->selectAll();
    QTest::keyClicks(dock.filterField(), "TEXT:00F");
    EXPECT_EQ(shownColumn(dock), (std::vector<std::string>{".text:00FFFFF"})) << "the address column too";
    // Escape does three things: it empties the field, brings back all four rows and returns the
    // focus to the table.
    QTest::keyClick(dock.filterField(), Qt::Key_Escape);
    EXPECT_TRUE(dock.filterField()->text().isEmpty());
    EXPECT_EQ(shownColumn(dock).size(), 4u);
    EXPECT_TRUE(view.hasFocus());

    // Filtered and sorted together; Enter still names the chooser's row.
    dock.filterField()->setText("a");
    // Each description contains an "a", so all four rows stay and are ordered by address. Shown
    // row 1 is then ".text:00FFFFF", the chooser's row 2.
    clickHeader(view, 0);
    EXPECT_EQ(shownColumn(dock, 1), (std::vector<std::string>{"alpha", "gamma\tdelta", "beta", "Alpha"}));
    view.selectRow(1);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_FALSE(table.entered.empty());
    EXPECT_EQ(table.entered.back(), (std::vector<size_t>{2}));
}

// A filter narrows the order of the last sort: each change reads every row once (rows without
// the old text are not read again when the new text contains it), and never sorts again.
TEST(ListWindowRows, ChangingTheFilterKeepsTheSortedOrderAndReadsEachRowOnce) {
    // Counts the rows read from the chooser, which is how the test sees whether a change of filter
    // does more work than it needs.
    struct CountingChooser : TableChooser {
        using TableChooser::TableChooser;
        void get_row(qstrvec_t *cols, int *icon, chooser_item_attrs_t *attrs, size_t n) const override {
            ++reads;
            TableChooser::get_row(cols, icon, attrs, n);
        }
        // Mutable because get_row() is const in the base class.
        mutable size_t reads = 0;
    };
    Table table{kRows, {}};
    table.rows.push_back({"seg:0000001", "aardvark"});
    // Lives on the stack because no window is opened to own it. It is declared before the two
    // models, so it outlives them.
    CountingChooser chooser(table);
    host::ChooserModel source(&chooser);
    host::ListWindowRows rows(source);
    // Reads the texts straight from the table, so looking at the result does not add to the count.
    auto shown = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < rows.rowCount(); ++r)
            out.push_back(table.rows[rows.sourceRow(r)][1]);
        return out;
    };
    rows.sort(1, Qt::DescendingOrder);
    ASSERT_EQ(shown(), (std::vector<std::string>{"gamma\tdelta", "beta", "Alpha", "alpha", "aardvark"}));
    // From "A" to "AL" all five rows are read, since all were shown; two remain, and "alp" reads
    // just those. "a" does not contain "alp", so it starts over with five. An empty filter reads
    // nothing. "0x1" contains "0x" but is an address, equal to that of "seg:0000001", so rows that
    // "0x" dropped are read again.
    struct Step {
        const char *filter;
        size_t reads;
        std::vector<std::string> shown;
    } steps[] = {
        {"A", 5, {"gamma\tdelta", "beta", "Alpha", "alpha", "aardvark"}},
        {"AL", 5, {"Alpha", "alpha"}},
        {"alp", 2, {"Alpha", "alpha"}}, // narrower: only the two shown are read
        {"a", 5, {"gamma\tdelta", "beta", "Alpha", "alpha", "aardvark"}},
        {"00000", 5, {"Alpha", "alpha", "aardvark"}},
        {"", 0, {"gamma\tdelta", "beta", "Alpha", "alpha", "aardvark"}},
        {"0x", 5, {}},
        {"0x1", 5, {"aardvark"}}, // an address: rows without the old text may have it
    };
    for (const Step &step : steps) {
        // Reset for each step, so the reads of the sort and of earlier filters do not count.
        chooser.reads = 0;
        rows.setFilter(step.filter);
        EXPECT_EQ(chooser.reads, step.reads) << step.filter;
        EXPECT_EQ(shown(), step.shown) << step.filter;
    }
    // The chooser's own order, filtered.
    rows.sort(-1);
    rows.setFilter("alpha");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Alpha", "alpha"}));
}

// Sorted by description, the rows are shown as Alpha, alpha, beta, gamma, which is the order
// expected in the clipboard and in the saved file.
TEST(ListWindowRows, CopyCopyAllAndSaveAsTsv) {
    Table table{kRows, {}};
    auto window = newWindow();
    host::ListWindowDock &dock = open(table);
    QTableView &view = *dock.view();
    clickHeader(view, 1);
    view.setFocus();
    // Shown row 2 is selected before shown row 0, so the copied text proves that the order on
    // screen counts and not the order of selection.
    view.selectRow(2);
    view.selectionModel()->select(view.model()->index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ".data:0500000\tAlpha\n.text:0401000\tbeta\n")
        << "whole rows as shown, top to bottom";

    // The context menu's entries, picked as a person would.
    auto pick = [&](const QString &entry) {
        // Queued before the menu is opened: the menu runs its own event loop inside sendEvent(),
        // so code after that call would come too late to pick an entry.
        QTimer::singleShot(50, [entry] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no context menu";
                return;
            }
            QStringList texts;
            for (QAction *action : menu->actions())
                if (!action->isSeparator())
                    texts << action->text();
            EXPECT_EQ(texts, (QStringList{"Copy", "Copy all", "Save as TSV..."}));
            for (QAction *action : menu->actions())
                if (action->text() == entry)
                    menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QPoint at = view.visualRect(view.model()->index(1, 0)).center();
        // The event carries the position twice, relative to the viewport and on the screen, as a
        // real right click does.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
    };
    // Unlike the plain copy, this has a line of headers, and the tab inside "gamma\tdelta" becomes
    // a space so that each line keeps two columns.
    const std::string all = "Address\tDescription\n"
                            ".data:0500000\tAlpha\nseg:0000010\talpha\n.text:0401000\tbeta\n"
                            ".text:00FFFFF\tgamma delta\n"; // a tab in a cell would start a column
    pick("Copy all");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), all);

    // A name without an extension gets .tsv; replacing a file is asked first.
    std::string dir = testing_support::makeTempDir();
    // Arms the answer to the file dialog, then opens it through the menu. The caller's step runs
    // after the name has been filled in, and decides how the dialog ends.
    auto saveAs = [&](const std::function<void(QDialog &)> &then) {
        answerNextDialog([&, then](QDialog &dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Save as TSV");
            dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                ->setText(QString::fromStdString(dir + "/rows"));
            then(dialog);
        });
        pick("Save as TSV...");
    };
    saveAs([](QDialog &dialog) { dialog.accept(); });
    EXPECT_EQ(testing_support::readFile(dir + "/rows.tsv"), all);
    // The extension is added to the name, not to a second copy: no file "rows" may exist.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dir + "/rows")));

    testing_support::writeFile(dir + "/rows.tsv", "kept");
    bool asked = false;
    saveAs([&](QDialog &dialog) {
        // accept() opens the question before it returns, so the answer to the question has to be
        // armed first.
        answerNextDialog([&](QDialog &question) {
            asked = qobject_cast<QMessageBox *>(&question) != nullptr;
            clickButton(question, "No");
            // "No" leads back to the file dialog, which is still open and would block the test, so
            // one more answer cancels it.
            answerNextDialog([](QDialog &files) { files.reject(); });
        });
        dialog.accept();
    });
    // The unchanged file alone would not prove that the question was asked.
    EXPECT_TRUE(asked);
    EXPECT_EQ(testing_support::readFile(dir + "/rows.tsv"), "kept");
}

TEST(RowFilter, AFilterThatReadsAsAnAddressMatchesThatAddressWhateverThePadding) {
    auto row = [](std::initializer_list<const char *> cells) {
        qstrvec_t cols;
        for (const char *c : cells)
            cols.push_back(c);
        return cols;
    };
    // Both rows have the address 0x1069 in different segments, so a filter that names a segment
    // must pick one of them and a bare number both.
    const qstrvec_t match = row({".text:01069", "AES S-box"}), other = row({".data:01069", "table"});
    struct Case {
        const char *filter;
        bool text, data;
    };
    // "00001069" occurs in neither cell as text and matches by value, 0x1069. ":1069" names no
    // segment and fits both rows. "0x106" is neither the text nor the value of a cell, while plain
    // "106" is found inside "01069".
    const Case cases[] = {
        {"1069", true, true},        {"0x1069", true, true},
        {"00001069", true, true},    {".text:00001069", true, false},
        {".TEXT:1069", true, false}, {"0x106", false, false},
        {"s-box", true, false},      {":1069", true, true},
        {"106", true, true}, // as text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        host::RowFilter filter(QString::fromLatin1(c.filter));
        EXPECT_EQ(filter.matches(match), c.text);
        EXPECT_EQ(filter.matches(other), c.data);
    }
}

TEST(ListWindowRows, TheAddressColumnGrowsToItsLongestAddressAndCutCellsShowATooltip) {
    Table table{{{"a:1", "short"}, {".data.rel.ro.local:000000000EDAB12", "a description cut by its column"}},
                {}};
    auto window = newWindow();
    host::ListWindowDock &dock = open(table);
    QTableView &view = *dock.view();
    // Measured in the view's own font; the column must be wider than the bare text, as a cell also
    // has margins.
    int longest = view.fontMetrics().horizontalAdvance(QString::fromStdString(table.rows[1][0]));
    EXPECT_GT(view.columnWidth(0), longest);
    // A stretched last column would take the remaining width, and its long description might no
    // longer be cut.
    view.horizontalHeader()->setStretchLastSection(false);
    // Room for about ten digits and a margin: enough for "short", too little for the long
    // description.
    view.setColumnWidth(1, 10 * view.fontMetrics().horizontalAdvance('0') + 12);

    // Sends the help event directly, so the test need not hold the mouse still until a tooltip
    // would appear.
    auto showTooltip = [&](int row, int column) {
        QRect cell = view.visualRect(view.model()->index(row, column));
        QHelpEvent event(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view.viewport(), &event);
    };
    // Two cells that fit: a short text in the narrow column, and the long address in the column
    // that grew to hold it.
    for (auto [row, column] : {std::pair{0, 1}, std::pair{1, 0}}) {
        SCOPED_TRACE(table.rows[size_t(row)][size_t(column)]);
        // The cut cell comes first each time, so there is a visible tooltip for the next event to
        // take away.
        showTooltip(1, 1);
        ASSERT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text().toStdString(), "a description cut by its column");
        showTooltip(row, column); // it fits its cell: no tooltip
        // Qt hides a tooltip after a short delay, so its absence is waited for and not checked at
        // once.
        EXPECT_TRUE(waitUntil([] { return !QToolTip::isVisible(); }, 2000));
    }
}
