// The output window keeps the newest text in view.
#include "host/ui/output_dock.hpp"
#include "tests/host_gui/gui_driver.hpp"

#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fills a small output window line by line and checks where its scroll bars rest: new text is
// followed while the view is at the end, and left alone once it is scrolled up. Bars points at the
// text edit's own scroll bars and takes the last line at the leftmost column as the end. Events
// are processed before each check so that pending layout is done.
struct Bars {
    QScrollBar *vertical, *horizontal;
    bool atEnd() const {
        return vertical->value() == vertical->maximum() && horizontal->value() == horizontal->minimum();
    }
};

TEST(OutputDock, FollowsNewTextPastALongLineUnlessScrolledUp) {
    gui_testing::ensureApplication();
    QMainWindow window;
    auto *output = new host::OutputDock(&window);
    window.setCentralWidget(output);
    window.resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto *edit = output->findChild<QPlainTextEdit *>();
    Bars bars{edit->verticalScrollBar(), edit->horizontalScrollBar()};

    for (int n = 0; n < 40; ++n)
        output->append(QStringLiteral("line %1\n").arg(n));
    // A long line brings the horizontal bar, which takes the room of a line.
    output->append(QString(400, 'x') + '\n');
    output->append(QStringLiteral("second error\n"));
    QApplication::processEvents();
    // Proves that the long line really overflowed sideways; otherwise the next check would not
    // cover that case.
    EXPECT_GT(bars.horizontal->maximum(), 0);
    EXPECT_TRUE(bars.atEnd()) << bars.vertical->value() << " of " << bars.vertical->maximum();

    bars.vertical->setValue(0); // the person scrolls up
    output->append(QStringLiteral("more\n"));
    QApplication::processEvents();
    EXPECT_EQ(bars.vertical->value(), 0) << "it stays where the person looks";

    bars.vertical->setValue(bars.vertical->maximum()); // and back down
    output->append(QString(500, 'y') + '\n');
    output->append(QStringLiteral("last\n"));
    QApplication::processEvents();
    EXPECT_TRUE(bars.atEnd());
}

} // namespace
