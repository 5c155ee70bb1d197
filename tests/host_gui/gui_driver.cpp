/*
 * Drives the main window for the GUI tests: it creates the application and a window, opens a file,
 * sends keys and answers modal dialogs. A modal dialog blocks the call that opened it, so its
 * answer is armed beforehand as a polling timer that fires inside the dialog's own event loop. A
 * test calls newWindow(), then openAndAnalyse(), then runQuarry().
 */
#include "tests/host_gui/gui_driver.hpp"

#include "host/ui/listing_view.hpp"
#include "tests/support/paths.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace gui_testing {

void ensureApplication() {
    if (QApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they must live as long as it does, hence
    // static.
    static int argc = 1;
    static char name[] = "host_gui_tests";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives as long as the test program
    QApplication::setOrganizationName(QStringLiteral("Quarry"));
    QApplication::setApplicationName(QStringLiteral("quarry-host-tests"));
    // Recent files go to a scratch folder, never to the user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(testing_support::makeTempDir()));
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing an event.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

void answerNextDialog(std::function<void(QDialog &)> answer) {
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || qobject_cast<QProgressDialog *>(dialog) || !dialog->isVisible())
            return;
        // Stopped before the answer runs: the answer may open another dialog, whose event loop
        // would let this timer fire again.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start();
}

void clickButton(QWidget &dialog, const QString &text) {
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (button->isVisible() && button->text().remove('&') == text) {
            QTest::mouseClick(button, Qt::LeftButton);
            // Leave at once: the click may close the dialog and delete the buttons still in the
            // list.
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString() << " in " << dialog.windowTitle().toStdString();
}

std::unique_ptr<host::MainWindow> newWindow(const std::string &pluginDir) {
    ensureApplication();
    auto window = std::make_unique<host::MainWindow>(pluginDir);
    window->setStrictLists(true); // list windows as the real host keeps them
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

void openAndAnalyse(host::MainWindow &window, const host::OpenOptions &options) {
    QString error;
    // A failed ASSERT here returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(window.openFile(options, &error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return !window.session().analysis().pending(); })) << "analysis never ended";
}

host::OpenOptions sampleOptions(const std::string &dir) {
    host::OpenOptions options;
    options.input = testing_support::buildDir() + "/samples/quarry-sample";
    options.dbPath = dir + "/sample.qdb";
    return options;
}

void runQuarry(host::MainWindow &window) {
    // Armed before the key is sent, because the options dialog opens while keyClick() is still
    // running.
    answerNextDialog([](QDialog &options) { clickButton(options, QStringLiteral("CONTINUE")); });
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
}

uint64_t addressOfCell(const QString &text) {
    bool ok = false;
    // The part after the last colon is read as hexadecimal: ".text:0401000" gives 0x401000.
    uint64_t ea = text.section(':', -1).toULongLong(&ok, 16);
    EXPECT_TRUE(ok) << text.toStdString();
    return ea;
}

} // namespace gui_testing
