/*
 * Drives WaitBox the way a scan does: show, poll whenever an update is due, hide, and checks the
 * dialog behind it by searching Qt's widget list. A poll acts only when the update flag is up; the
 * box's timer raises it again, so most tests wait for it through pollWhenDue(). The fixture hides
 * the box after each test, since WaitBox holds one box for the whole process.
 */
#include "tests/ui/ui_environment.hpp"
#include "ui/my_progress_dialog.hpp"
#include "ui/resources.hpp"
#include "ui/wait_box.hpp"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using ui_testing::hostMainWindow;
using ui_testing::waitUntil;

namespace {

const char PROGRESS_STYLE[] = "url(:/template/progress-style.qss)";

QList<MyQProgressDialog *> liveBoxes() {
    QList<MyQProgressDialog *> boxes;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<MyQProgressDialog *>(widget))
            boxes << box;
    return boxes;
}

// Null when there is no box and also when there are several, so a test using it checks for exactly
// one.
MyQProgressDialog *liveBox() {
    QList<MyQProgressDialog *> boxes = liveBoxes();
    return boxes.size() == 1 ? boxes.front() : nullptr;
}

// Waits for the update timer, then polls.
bool pollWhenDue(int progress) {
    // A poll before the flag is up would do nothing. The period is 100 ms, so two seconds leave
    // ample room on a slow machine.
    EXPECT_TRUE(waitUntil([] { return WaitBox::isUpdateDue(); }, 2000));
    return WaitBox::updateAndPoll(progress);
}

// True when a queued call ran, i.e. events were pumped.
class PumpProbe {
public:
    PumpProbe() {
        // The queued call runs only once the event loop handles events, so ran stays false as long
        // as nobody pumps.
        QMetaObject::invokeMethod(
            qApp, [this] { ran = true; }, Qt::QueuedConnection);
    }
    // Delivers a call still waiting while the object is alive; later it would write to a probe
    // that no longer exists.
    ~PumpProbe() { QCoreApplication::processEvents(); }
    bool ran = false;
};

class WaitBoxTest : public testing::Test {
protected:
    void SetUp() override { registerResources(); }
    void TearDown() override {
        WaitBox::hide();
        // A box left over here would make show() keep it in the next test instead of building a
        // new one.
        EXPECT_TRUE(liveBoxes().isEmpty());
    }
    void showBox(const char *style = PROGRESS_STYLE) {
        WaitBox::show("Quarry", "Scanning..", style, ":/template/icon.png");
        ASSERT_NE(nullptr, liveBox());
    }
};

TEST_F(WaitBoxTest, BoxIsArmedAsAFixedWindowModalProgressBox) {
    showBox();
    MyQProgressDialog *box = liveBox();
    EXPECT_STREQ("MyQProgressDialog", box->metaObject()->className());
    EXPECT_EQ("Quarry", box->windowTitle());
    EXPECT_EQ("Scanning..", box->labelText());
    EXPECT_EQ(Qt::WindowModal, box->windowModality());
    // Equal minimum and maximum sizes are what make the box impossible to resize.
    EXPECT_EQ(QSize(250, 105), box->minimumSize());
    EXPECT_EQ(QSize(250, 105), box->maximumSize());
    EXPECT_TRUE(box->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(box->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(box->autoReset());
    EXPECT_FALSE(box->autoClose());
    EXPECT_EQ(2000, box->minimumDuration());
    EXPECT_EQ("Tahoma", box->font().family());
    EXPECT_EQ(10, box->font().pointSize());
    EXPECT_FALSE(box->windowIcon().isNull());
    EXPECT_EQ(Qt::AlignCenter, box->findChild<QProgressBar *>()->alignment());
    EXPECT_EQ(0, box->value());
    EXPECT_TRUE(WaitBox::isShowing());
    EXPECT_TRUE(WaitBox::isUpdateDue()); // show makes the first poll due at once
}

TEST_F(WaitBoxTest, StyleSheetArgument) {
    QFile file(":/template/progress-style.qss");
    // Text mode turns the file's CR LF into LF, as the box does when it loads the sheet; otherwise
    // the two texts would differ.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString fileText = QString::fromUtf8(file.readAll());
    struct Case {
        const char *argument;
        QString sheet;
    } cases[] = {
        {PROGRESS_STYLE, fileText},
        {"url(:/template/missing.qss)", ""},
        {"QProgressBar { border-style: none; }", "QProgressBar { border-style: none; }"},
        {"", ""},
        {nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument ? c.argument : "(null)");
        showBox(c.argument);
        EXPECT_EQ(c.sheet, liveBox()->styleSheet());
        // Needed in each round, because show() with a box already up ignores its new arguments.
        WaitBox::hide();
    }
}

TEST_F(WaitBoxTest, ShowWhileShowingKeepsTheFirstBox) {
    showBox();
    WaitBox::show("Other", "Other label", nullptr, nullptr);
    ASSERT_EQ(1, liveBoxes().size());
    EXPECT_EQ("Quarry", liveBox()->windowTitle());
}

TEST_F(WaitBoxTest, PercentValuesAreClamped) {
    showBox();
    QProgressBar *bar = liveBox()->findChild<QProgressBar *>();
    // Values end up in 1 to 100, so 0 and -2 both show 1. The value -1 is left out: it switches to
    // busy mode, which ignores the percentages after it.
    struct Case {
        int progress, shown;
    } cases[] = {{0, 1}, {150, 100}, {100, 100}, {-2, 1}, {50, 50}, {101, 100}};
    for (const Case &c : cases) {
        EXPECT_FALSE(pollWhenDue(c.progress));
        EXPECT_EQ(c.shown, bar->value()) << c.progress;
        EXPECT_EQ(100, bar->maximum());
    }
}

TEST_F(WaitBoxTest, BusyModeStepsOnEveryDuePollAndStaysOn) {
    showBox();
    QProgressBar *bar = liveBox()->findChild<QProgressBar *>();
    EXPECT_FALSE(pollWhenDue(-1));
    // A range of 0 to 0 is Qt's busy indicator. The value then serves only as a step counter: 1, 2
    // and 3 over the three polls, whatever number is passed.
    EXPECT_EQ(0, bar->minimum());
    EXPECT_EQ(0, bar->maximum());
    EXPECT_EQ(1, bar->value());
    EXPECT_FALSE(pollWhenDue(50)); // percent values are ignored from now on
    EXPECT_EQ(2, bar->value());
    EXPECT_FALSE(pollWhenDue(-1));
    EXPECT_EQ(3, bar->value());
    EXPECT_EQ(0, bar->maximum());
}

TEST_F(WaitBoxTest, PollsThatAreNotDueDoNothing) {
    {
        PumpProbe probe;
        EXPECT_FALSE(WaitBox::updateAndPoll(10)); // before show
        EXPECT_FALSE(probe.ran);
    }
    showBox();
    QProgressBar *bar = liveBox()->findChild<QProgressBar *>();
    // This poll needs no wait, because show() has already made the first one due.
    EXPECT_FALSE(WaitBox::updateAndPoll(10));
    EXPECT_EQ(10, bar->value());
    {
        PumpProbe probe;
        // Makes sure the timer has not raised the flag in the meantime; otherwise the next poll
        // would rightly set 20.
        ASSERT_FALSE(WaitBox::isUpdateDue());
        EXPECT_FALSE(WaitBox::updateAndPoll(20)); // not due
        EXPECT_FALSE(probe.ran);
        EXPECT_EQ(10, bar->value());
    }
    {
        PumpProbe probe;
        EXPECT_FALSE(pollWhenDue(20));
        EXPECT_TRUE(probe.ran);
    }
    WaitBox::hide();
    {
        PumpProbe probe;
        QCoreApplication::processEvents(); // let the timer raise the flag after hide
        EXPECT_FALSE(WaitBox::updateAndPoll(30));
        EXPECT_FALSE(WaitBox::isShowing());
    }
}

TEST_F(WaitBoxTest, CancelIsSeenAtTheNextDuePollAndThenReportedForever) {
    showBox();
    EXPECT_FALSE(WaitBox::updateAndPoll(-1));
    liveBox()->cancel();               // the user's CANCEL
    EXPECT_TRUE(WaitBox::isShowing()); // not seen yet
    // The cancel wins over the progress value: this poll returns true and takes the box down.
    EXPECT_TRUE(pollWhenDue(0));
    EXPECT_FALSE(WaitBox::isShowing());
    for (int i = 0; i < 3; ++i) {
        // Due at once, without waiting for a timer, so a caller that polls only when due still
        // learns of the cancel each time.
        EXPECT_TRUE(WaitBox::isUpdateDue());
        EXPECT_TRUE(WaitBox::updateAndPoll(0));
    }
}

TEST_F(WaitBoxTest, StaysInvisibleForTwoSecondsThenShows) {
    showBox();
    WaitBox::updateAndPoll(-1);
    MyQProgressDialog *box = liveBox();
    QElapsedTimer clock;
    clock.start();
    bool seenEarly = false;
    // Stops half a second short of the two-second minimum, so a slow machine does not see the box
    // appear inside this loop.
    while (clock.elapsed() < 1500) {
        // Keeps polling as a working scan would, so the delay is tested with updates going on.
        if (WaitBox::isUpdateDue())
            WaitBox::updateAndPoll(0);
        seenEarly |= box->isVisible();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_FALSE(seenEarly);
    EXPECT_TRUE(waitUntil([&] {
        if (WaitBox::isUpdateDue())
            WaitBox::updateAndPoll(0);
        return box->isVisible();
    }));

    // Shown: bar and button at their fixed places, centred over the host's main window.
    QPushButton *button = box->findChild<QPushButton *>();
    QProgressBar *bar = box->findChild<QProgressBar *>();
    // In the 250-pixel box the button is centred, (250 - 90) / 2 = 80, and the bar has equal
    // margins, 9 + 232 + 9 = 250.
    EXPECT_EQ(QRect(80, 70, 90, 25), button->geometry());
    EXPECT_EQ(QRect(9, 40, 232, 4), bar->geometry());
    QRect mainRect = hostMainWindow()->frameGeometry(), boxRect = box->frameGeometry();
    // Each half is rounded down by itself, as in the dialog's own code. For the host at 100, 100
    // with 800 by 600 and no window frame, the box lies at 100 + 400 - 125 = 375 and 100 + 300 -
    // 52 = 348.
    EXPECT_EQ(mainRect.left() + mainRect.width() / 2 - boxRect.width() / 2, boxRect.left());
    EXPECT_EQ(mainRect.top() + mainRect.height() / 2 - boxRect.height() / 2, boxRect.top());
}

TEST_F(WaitBoxTest, MinimisingIsCoupledWithTheHostMainWindow) {
    QMainWindow *main = hostMainWindow();
    // The host is normally hidden, and the box leaves a hidden main window alone, so the coupling
    // needs it visible.
    main->showNormal();
    showBox();
    MyQProgressDialog *box = liveBox();
    // Showing the box is also what installs the event filters that couple the two windows.
    box->show(); // skip the two seconds
    ASSERT_TRUE(box->isVisible());

    // First direction: the box goes down and takes the main window along; restoring the main
    // window brings back the box, centred again.
    box->showMinimized();
    EXPECT_TRUE(main->isMinimized());

    main->showNormal();
    EXPECT_FALSE(box->isMinimized());
    QRect mainRect = main->frameGeometry(), boxRect = box->frameGeometry();
    EXPECT_EQ(mainRect.left() + mainRect.width() / 2 - boxRect.width() / 2, boxRect.left());
    EXPECT_EQ(mainRect.top() + mainRect.height() / 2 - boxRect.height() / 2, boxRect.top());
    // Restoring may lay the dialog out anew, so the fixed places must have been set again.
    EXPECT_EQ(QRect(80, 70, 90, 25), box->findChild<QPushButton *>()->geometry());

    // Second direction: the main window goes down first and the box is the one restored.
    main->showMinimized();
    EXPECT_TRUE(box->isMinimized());
    box->showNormal();
    EXPECT_FALSE(main->isMinimized());

    WaitBox::hide();
    // Puts the host back into the hidden state the other tests start from.
    main->hide();
}

// Uses no fixture, as it is about calls made while no box exists.
TEST(WaitBoxWithoutBox, HideSetLabelAndEventsAreHarmless) {
    WaitBox::hide();
    WaitBox::setLabelText("nothing");
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    // Pumps events even without a box. The queued call refers to a local variable, so it has to
    // run before the test returns.
    WaitBox::processIdaEvents();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(WaitBox::isShowing());
}

} // namespace
