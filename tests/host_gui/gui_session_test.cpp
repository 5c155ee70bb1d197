// A person's session: open the sample, Ctrl-Y, work with the match list, reopen the database.
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/output_dock.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

QString cell(const QAbstractItemModel &model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

// An empty list of docks is reported by the EXPECT and then makes at(0) throw, which ends the test
// instead of returning a dangling reference.
host::ListWindowDock &onlyList(host::MainWindow &window) {
    std::vector<host::ListWindowDock *> docks = window.listWindows();
    EXPECT_EQ(docks.size(), 1u);
    return *docks.at(0);
}

// A negative row means that the listing has no row for the address.
QString commentAt(host::MainWindow &window, uint64_t ea) {
    host::ListingModel &listing = window.listing().listing();
    int row = listing.rowOf(ea_t(ea));
    EXPECT_GE(row, 0);
    return cell(listing, row, host::ListingModel::CommentColumn);
}

} // namespace

// Follows one match from the list to the listing, first by double-click and then by Enter, and
// compares where the listing ends up with the address in the list's own cell.
TEST(GuiSession, CtrlYListsTheMatchesAndEnterMovesTheListing) {
    std::string dir = testing_support::makeTempDir();
    auto window = newWindow();
    openAndAnalyse(*window, sampleOptions(dir));
    runQuarry(*window);

    host::ListWindowDock &list = onlyList(*window);
    const QAbstractItemModel &rows = list.rows();
    EXPECT_EQ(list.windowTitle(), "{ YARA Matches }");
    EXPECT_FALSE(list.windowIcon().isNull()) << "the plug-in's icon";
    ASSERT_EQ(rows.columnCount(), 4);
    EXPECT_EQ(rows.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Description");
    ASSERT_GE(rows.rowCount(), 3);
    EXPECT_TRUE(window->output().text().contains("Quarry: Found ")) << window->output().text().toStdString();

    QTableView &view = *list.view();
    QModelIndex second = rows.index(1, 0);
    // A person's double-click: press and release, then the second press.
    QPoint at = view.visualRect(second).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    // The listing selects the item that holds the match.
    const host::Database &db = window->session().database();
    // A match may begin in the middle of an item while the listing selects whole items, so the
    // cell's address is first moved back to the head of its item.
    ea_t head = db.itemHead(ea_t(addressOfCell(cell(rows, 1, 0))));
    ASSERT_TRUE(window->listing().selectedAddress());
    EXPECT_EQ(*window->listing().selectedAddress(), head);
    EXPECT_EQ(window->session().screenEa, head);
    EXPECT_EQ(window->focusWidget(), &window->listing());

    // Enter with rows 2 and 0 selected goes to the first of them.
    view.clearSelection();
    // Row 2 is selected before row 0 on purpose: the jump must follow the order of the rows, not
    // the order in which they were selected.
    view.selectionModel()->select(rows.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(rows.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The double-click left the focus in the listing, so the list takes it back before the key.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(window->session().screenEa, db.itemHead(ea_t(addressOfCell(cell(rows, 0, 0)))));
}

// Runs three times: with no list, with the list open, and after it was closed. The bell character
// on stderr tells the second case from the third.
TEST(GuiSession, ClosingTheListRunsTheReleaseSequence) {
    std::string dir = testing_support::makeTempDir();
    auto window = newWindow();
    openAndAnalyse(*window, sampleOptions(dir));
    runQuarry(*window);
    // The sample and the rules stay the same throughout, so each later run has to end with this
    // count again.
    int matches = onlyList(*window).rows().rowCount();

    // A second run while the list is open: the notice sound, and the open window refreshed.
    testing::internal::CaptureStderr();
    runQuarry(*window);
    EXPECT_NE(testing::internal::GetCapturedStderr().find('\a'), std::string::npos);
    EXPECT_EQ(onlyList(*window).rows().rowCount(), matches) << window->output().text().toStdString();

    onlyList(*window).close();
    // Both sides must have let go of the list: the window's docks and the session's register of
    // open lists.
    EXPECT_TRUE(window->listWindows().empty());
    EXPECT_TRUE(window->session().lists().open().empty());

    testing::internal::CaptureStderr();
    // No bell this time, since the run finds no open list and makes a new one.
    runQuarry(*window);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find('\a'), std::string::npos)
        << "the list was released";
    EXPECT_EQ(onlyList(*window).rows().rowCount(), matches) << "a fresh list of this run's matches";
}

// The window is strict: only the plug-in's refresh_chooser() tells it that a later run changed
// the rows, whether the run found fewer matches, none, or could not compile its rules.
TEST(GuiSession, ALaterRunWhileTheListIsOpenRefreshesItsRows) {
    std::string dir = testing_support::makeTempDir();
    const std::string finds = "rule glibc { strings: $a = \"GLIBC_\" condition: $a }\n";
    std::string plugins = testing_support::pluginsWithRules(dir, finds);
    std::string rulesFile = plugins + "/quarry_rules/default.yar";
    auto window = newWindow(plugins);
    openAndAnalyse(*window, sampleOptions(dir));
    runQuarry(*window);
    // Checked here with an ASSERT so that a first run without a list stops the test with the
    // output text, before onlyList() could throw.
    ASSERT_EQ(window->listWindows().size(), 1u) << window->output().text().toStdString();
    int matches = onlyList(*window).rows().rowCount();
    // More than one match is required, so the last row checked after a rerun is not also the
    // first.
    ASSERT_GT(matches, 1) << window->output().text().toStdString();

    struct Rerun {
        std::string rules;
        int rows;
    };
    // The row count goes from matches to 0, back to matches, stays there through the broken rules,
    // and ends at matches. The good rules come back before the broken ones so that there are rows
    // to keep.
    const Rerun reruns[] = {
        {"rule absent { strings: $a = \"no such bytes anywhere\" condition: $a }\n", 0},
        {finds, matches},
        // Rules that do not compile leave the list as the last run left it.
        {"rule broken { condition: no_such_identifier }\n", matches},
        {finds, matches},
    };
    for (const Rerun &rerun : reruns) {
        SCOPED_TRACE(rerun.rules);
        // The rules file is overwritten while the window stays open, so each run has to read it
        // anew.
        testing_support::writeFile(rulesFile, rerun.rules);
        runQuarry(*window);
        host::ListWindowDock &list = onlyList(*window);
        ASSERT_EQ(list.rows().rowCount(), rerun.rows) << window->output().text().toStdString();
        // An empty list has no last row to look at: its index would be -1.
        if (rerun.rows) {
            EXPECT_EQ(cell(list.rows(), rerun.rows - 1, 1), "glibc");
        }
    }
}

// The first run opens the list and the second is the one disturbed. Afterwards the second run must
// have reported its matches and opened a list of its own.
TEST(GuiSession, AListClosedDuringAScanIsReleasedWhenTheRunEnds) {
    std::string dir = testing_support::makeTempDir();
    // Every segment's scan walks a long loop, so the jobs are running when the list closes.
    std::string plugins = testing_support::pluginsWithRules(
        dir, "rule slow_quarry { strings: $ = \"GLIBC_\" condition:\n"
             "    for all i in (0..10000000) : (i >= 0) and all of them }\n");
    auto window = newWindow(plugins);
    openAndAnalyse(*window, sampleOptions(dir));
    runQuarry(*window);
    ASSERT_EQ(window->listWindows().size(), 1u) << window->output().text().toStdString();

    // The list closes from the poll loop of the second run, while its jobs scan.
    bool closedDuringScan = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // The first run already printed one "Scanning:" heading, so a count of 2 means that the
        // second run has begun to scan. The flag keeps later ticks from closing the list which
        // that run opens at its end.
        if (!closedDuringScan && window->output().text().count("\nScanning:\n") == 2) {
            closedDuringScan = true;
            window->listWindows().front()->close();
        }
    });
    // The capture starts just before the disturbed run, so the text checked for "Exception" comes
    // from that run and not from the first.
    closer.start(1);
    testing::internal::CaptureStderr();
    runQuarry(*window);
    closer.stop();
    std::string faults = testing::internal::GetCapturedStderr();

    QString output = window->output().text();
    // Without this check the test could pass although the timer never found the scan running.
    EXPECT_TRUE(closedDuringScan);
    EXPECT_EQ(faults.find("Exception"), std::string::npos) << faults;
    EXPECT_FALSE(output.contains("scanning failed")) << output.toStdString();
    // One line from each run: the closed list must not have cut the second run short.
    EXPECT_EQ(output.count("Quarry: Found "), 2) << output.toStdString();
    ASSERT_EQ(window->listWindows().size(), 1u) << "this run's list";
    EXPECT_GT(window->listWindows().front()->rows().rowCount(), 0);
    EXPECT_EQ(window->listWindows().front()->rows().index(0, 1).data().toString(), "slow_quarry")
        << "its rows still read the rules";
}

TEST(GuiSession, CommentsShowInTheListingAfterTheDatabaseReopens) {
    std::string dir = testing_support::makeTempDir();
    host::OpenOptions options = sampleOptions(dir);
    // Declared outside the block because the address from the first window is looked up again in
    // the second.
    uint64_t ea = 0;
    {
        auto window = newWindow();
        openAndAnalyse(*window, options);
        runQuarry(*window);
        ea = addressOfCell(cell(onlyList(*window).rows(), 0, 0));
        EXPECT_TRUE(commentAt(*window, ea).startsWith("; #YARA: \"")) << commentAt(*window, ea).toStdString();
        // The first window is closed, and destroyed at the end of the block, before a second one
        // opens the same database file.
        window->close();
        EXPECT_TRUE(window->listWindows().empty());
    }
    auto window = newWindow();
    host::OpenOptions database;
    // Here the database itself is the input, so the comment found below can come from nowhere but
    // the saved file.
    database.input = options.dbPath;
    openAndAnalyse(*window, database);
    EXPECT_TRUE(window->windowTitle().contains(QString::fromStdString(options.dbPath)));
    EXPECT_TRUE(commentAt(*window, ea).startsWith("; #YARA: \"")) << commentAt(*window, ea).toStdString();
}
