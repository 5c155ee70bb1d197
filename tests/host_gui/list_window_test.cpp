// List windows through the host interface: choose() with a chooser of the test's own.
#include "host/ui/list_window_dock.hpp"
#include "sdk/sdk.hpp"
#include "tests/host_gui/gui_driver.hpp"

#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

// Declared before the window in each test: the window deletes its choosers, which write here.
struct Log {
    // Tests change this while a window is open. The chooser reads it through its reference, so the
    // host learns of a change only when it asks get_count() again.
    size_t count = 3;
    size_t countsAsked = 0;
    size_t rowsAsked = 0;
    size_t rowsBeyondCount = 0; // rows asked for that the chooser did not have
    std::vector<std::vector<size_t>> entered;
    std::vector<std::string> events; // "closed" and "deleted", in order
};

// Both arrays need as many entries as the column count 2 given to chooser_multi_t, which receives
// them as bare pointers.
const char *const kHeaders[] = {"Name", "Value"};
const int kWidths[] = {10, 30};

// Made with new and handed over by choose(): the host deletes it, unless CH_KEEP is set. What it
// records goes to the Log, so it can still be checked once the chooser is gone.
class TestChooser : public chooser_multi_t {
public:
    TestChooser(Log &log, uint32 flags = 0)
        : chooser_multi_t(flags, 2, kWidths, kHeaders, "Test list"), log_(log) {}
    ~TestChooser() override { log_.events.push_back("deleted"); }

    // The id is the title's text, so two instances count as the same list, and the second choose()
    // meets ALREADY_EXISTS.
    const void *get_obj_id(size_t *len) const override {
        *len = std::strlen(title);
        return title;
    }
    size_t get_count() const override {
        ++log_.countsAsked;
        return log_.count;
    }
    // A row past the end is counted but still filled, so the paint finishes and the test can check
    // the total afterwards.
    void get_row(qstrvec_t *cols, int *, chooser_item_attrs_t *, size_t n) const override {
        ++log_.rowsAsked;
        if (n >= log_.count)
            ++log_.rowsBeyondCount;
        (*cols)[0] = ("row " + std::to_string(n)).c_str();
        (*cols)[1] = std::to_string(n * 2).c_str();
    }
    // The selection is copied, one entry per call, so the size of entered is also the number of
    // times the host called this.
    cbres_t enter(sizevec_t *sel) override {
        log_.entered.emplace_back(sel->begin(), sel->end());
        return NOTHING_CHANGED;
    }
    void closed() override { log_.events.push_back("closed"); }

private:
    Log &log_;
};

// Encodes a 16x16 image as PNG in memory and registers it, so the test needs no icon file. Returns
// the icon's id.
int pngIcon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return load_custom_icon(png.constData(), unsigned(png.size()), "png");
}

QString cell(const QAbstractItemModel &model, int row, int column) {
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

} // namespace

TEST(ListWindow, ShowsTheChoosersTitleColumnsWidthsAndIcon) {
    Log log;
    auto window = newWindow();
    auto *chooser = new TestChooser(log);
    chooser->icon = pngIcon();
    // Stops here if the icon did not load; otherwise that would look like a window that ignores
    // its icon.
    ASSERT_GT(chooser->icon, 0);
    ASSERT_EQ(chooser->choose(), 0);
    ASSERT_EQ(window->listWindows().size(), 1u);
    host::ListWindowDock &dock = *window->listWindows()[0];
    EXPECT_EQ(dock.windowTitle(), "Test list");
    EXPECT_FALSE(dock.windowIcon().isNull());
    const QAbstractItemModel &rows = dock.rows();
    EXPECT_EQ(rows.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(cell(rows, 2, 1), "4");
    // Widths are given in characters: 10 means at least ten digits wide, and the bound of 15
    // leaves room for padding while still catching a column that was stretched.
    int charWidth = dock.view()->fontMetrics().horizontalAdvance('0');
    EXPECT_GE(dock.view()->columnWidth(0), 10 * charWidth);
    EXPECT_LT(dock.view()->columnWidth(0), 15 * charWidth);
    EXPECT_GE(dock.view()->columnWidth(1), 30 * charWidth); // the last one also takes the rest
}

TEST(ListWindow, AMillionRowsAreAskedForOnlyWhenShown) {
    Log log;
    auto window = newWindow();
    log.count = 1000000;
    ASSERT_EQ((new TestChooser(log))->choose(), 0);
    host::ListWindowDock &dock = *window->listWindows()[0];
    // Without this wait nothing might be painted yet, and the low number of rows asked for would
    // prove nothing.
    QTest::qWait(50); // painted
    EXPECT_EQ(dock.rows().rowCount(), 1000000);
    EXPECT_LT(log.rowsAsked, 1000u);
    dock.view()->scrollToBottom();
    EXPECT_EQ(cell(dock.rows(), 999999, 0), "row 999999");
}

// The chooser's rows went without a refresh (a run retired them): the next paint asks again,
// unless the window is strict: a strict one asks only on refresh_chooser(), as the real host does.
TEST(ListWindow, APaintReasksTheRowCountUnlessStrict) {
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        Log log;
        auto window = newWindow();
        window->setStrictLists(strict);
        ASSERT_EQ((new TestChooser(log))->choose(), 0);
        host::ListWindowDock &dock = *window->listWindows()[0];
        QHeaderView &rows = *dock.view()->verticalHeader();
        QTest::qWait(50);
        EXPECT_EQ(rows.count(), 3);
        // Taken after the first paint, so that any later difference comes from the repaints below.
        size_t countsAtOpen = log.countsAsked;
        // Shrinks from 3 to 1, empties, then grows to 5. A strict window shows 3 throughout.
        for (size_t count : {size_t(1), size_t(0), size_t(5)}) {
            log.count = count;
            dock.view()->viewport()->update();
            QTest::qWait(50);
            EXPECT_EQ(size_t(rows.count()), strict ? 3 : count);
        }
        if (strict) {
            EXPECT_EQ(log.countsAsked, countsAtOpen);
            // Differs from both the 3 rows shown and the last count of 5, so a 4 can only come
            // from this refresh.
            log.count = 4;
            EXPECT_TRUE(refresh_chooser("Test list"));
            QTest::qWait(50);
            EXPECT_EQ(rows.count(), 4);
            EXPECT_FALSE(refresh_chooser("Another list"));
        } else {
            // Going from 3 rows to 1, a paint that trusted the old count would ask for rows 1 and
            // 2. Only the lenient window is checked, as the strict one keeps its old count.
            EXPECT_EQ(log.rowsBeyondCount, 0u);
        }
    }
}

TEST(ListWindow, EnterHandsOverTheSelectionInRowOrder) {
    Log log;
    auto window = newWindow();
    log.count = 10;
    ASSERT_EQ((new TestChooser(log))->choose(), 0);
    QTableView &view = *window->listWindows()[0]->view();
    QTest::qWait(20);
    QPoint row5 = view.visualRect(view.model()->index(5, 0)).center();
    QPoint row2 = view.visualRect(view.model()->index(2, 0)).center();
    // Row 5 is selected before row 2, so the expected {2, 5} shows row order and not click order.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row5);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier, row2);
    QTest::keyClick(&view, Qt::Key_Return);
    // A plain click drops the two-row selection, leaving row 2 for the double click. It must not
    // call enter() itself, or there would be more than two entries.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, row2);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, row2);
    ASSERT_EQ(log.entered.size(), 2u);
    EXPECT_EQ(log.entered[0], (std::vector<size_t>{2, 5}));
    EXPECT_EQ(log.entered[1], (std::vector<size_t>{2}));
}

TEST(ListWindow, ClosingCallsClosedThenDeletesUnlessTheChooserKeepsItself) {
    for (uint32 flags : {0u, CH_KEEP}) {
        SCOPED_TRACE(flags);
        Log log;
        auto window = newWindow();
        auto *chooser = new TestChooser(log, flags);
        ASSERT_EQ(chooser->choose(), 0);
        window->listWindows()[0]->close();
        EXPECT_TRUE(window->listWindows().empty());
        EXPECT_TRUE(window->session().lists().open().empty());
        if (flags & CH_KEEP) {
            EXPECT_EQ(log.events, (std::vector<std::string>{"closed"}));
            // With CH_KEEP the test still owns the chooser. It is deleted after the check, since
            // the destructor adds "deleted" to the log.
            delete chooser;
        } else {
            EXPECT_EQ(log.events, (std::vector<std::string>{"closed", "deleted"}));
        }
        QTest::qWait(1); // the dock goes with the next events
    }
}

// The SDK promises no refresh of the open window: only the lenient host gives one.
TEST(ListWindow, ASecondChooseWithTheSameIdRefreshesTheOpenWindowUnlessStrict) {
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "lenient");
        // One log per chooser tells apart the one that stays open from the one turned away.
        Log first, second;
        auto window = newWindow();
        window->setStrictLists(strict);
        ASSERT_EQ((new TestChooser(first))->choose(), 0);
        // Changed after the window opened with 3 rows, so 7 appears only if the second choose()
        // makes the host ask the first chooser again.
        first.count = 7;
        EXPECT_EQ((new TestChooser(second))->choose(), chooser_base_t::ALREADY_EXISTS);
        EXPECT_EQ(second.events, (std::vector<std::string>{"deleted"})) << "deleted without closed()";
        ASSERT_EQ(window->listWindows().size(), 1u);
        EXPECT_EQ(window->listWindows()[0]->rows().rowCount(), strict ? 3 : 7);
    }
}
