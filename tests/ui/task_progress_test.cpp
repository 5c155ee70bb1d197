/*
 * Checks the launcher entry signals that TaskProgress sends on the session bus, first called
 * directly and then driven by WaitBox. A listener with its own bus connection records each signal,
 * and the tests compare the recorded list with the expected one. TaskProgress keeps its state
 * between calls and tests, so the fixture ends it after each test.
 */
#include "tests/ui/ui_environment.hpp"
#include "ui/my_progress_dialog.hpp"
#include "ui/resources.hpp"
#include "ui/task_progress.hpp"
#include "ui/wait_box.hpp"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMainWindow>
#include <QVariantMap>

#include <gtest/gtest.h>

using ui_testing::waitUntil;

// A dock on the private session bus: records every launcher entry update.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    LauncherListener() : bus(QDBusConnection::connectToBus(ui_testing::sessionBusAddress(), "listener")) {
        // The empty service and path match any sender and any object; only interface and signal
        // name select.
        bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", this,
                    SLOT(update(QString, QVariantMap)));
        bus.connect(QString(), QString(), "org.quarry.Test", "Marker", this, SLOT(marker()));
    }
    // Drops the named connection, as connectToBus() would hand the next listener the existing one
    // under the same name.
    ~LauncherListener() override { QDBusConnection::disconnectFromBus("listener"); }

    // Every update sent so far, in order: a marker sent after them arrives after them.
    QList<QVariantMap> takeUpdates() {
        // Cleared before sending, so only the new marker can end the wait. It goes out on
        // sessionBus(), not on the listener's own connection, because D-Bus keeps order only
        // between messages of one sender.
        markers = 0;
        QDBusConnection::sessionBus().send(QDBusMessage::createSignal("/test", "org.quarry.Test", "Marker"));
        EXPECT_TRUE(waitUntil([this] { return markers > 0; }));
        QList<QVariantMap> taken;
        // The swap empties the record, so the next call returns only later updates.
        taken.swap(updates);
        return taken;
    }

    QString uri;

public Q_SLOTS:
    void update(const QString &application, const QVariantMap &properties) {
        uri = application;
        updates << properties;
    }
    void marker() { ++markers; }

private:
    QDBusConnection bus;
    QList<QVariantMap> updates;
    int markers = 0;
};

namespace {

const QVariantMap STARTED{{"progress", 0.0}, {"progress-visible", true}};
const QVariantMap BUSY{{"progress-visible", true}};
const QVariantMap ENDED{{"progress-visible", false}};
QVariantMap percent(double fraction) {
    return {{"progress", fraction}};
}

class TaskProgressTest : public testing::Test {
protected:
    void SetUp() override {
        if (ui_testing::sessionBusAddress().isEmpty())
            GTEST_SKIP() << "no dbus-daemon to start a session bus";
        listener = std::make_unique<LauncherListener>();
    }
    // Runs after a skipped SetUp too, so end() has to be harmless when nothing was started.
    void TearDown() override { TaskProgress::end(); }
    std::unique_ptr<LauncherListener> listener;
};

const NativeWindow WINDOW = 0x1234;

// Eight calls give five updates: start, 150 clamped to 1.0, 0, the switch to busy, and the first
// end. The tracking window, the 40 during busy mode and the second end send nothing.
TEST_F(TaskProgressTest, PercentThenIndeterminateThenEnd) {
    TaskProgress::start(WINDOW);
    TaskProgress::setTrackingWindow(0x99);
    TaskProgress::setProgress(150);
    TaskProgress::setProgress(0);
    TaskProgress::setProgress(-1);
    TaskProgress::setProgress(40); // ignored while indeterminate
    TaskProgress::end();
    TaskProgress::end(); // no longer active
    EXPECT_EQ((QList<QVariantMap>{STARTED, percent(1.0), percent(0.0), BUSY, ENDED}),
              listener->takeUpdates());
    EXPECT_EQ("application://quarry-host.desktop", listener->uri);

    // The next start begins in the normal state again.
    TaskProgress::start(WINDOW);
    TaskProgress::setProgress(30);
    EXPECT_EQ((QList<QVariantMap>{STARTED, percent(0.3)}), listener->takeUpdates());
}

TEST_F(TaskProgressTest, InactiveModuleSendsNothing) {
    // Window 0 leaves the module inactive, so the calls after it must stay silent as well.
    TaskProgress::start(0);
    TaskProgress::setProgress(50);
    TaskProgress::setProgress(-1);
    TaskProgress::setTrackingWindow(0x99);
    TaskProgress::end();
    EXPECT_TRUE(listener->takeUpdates().isEmpty());
}

TEST_F(TaskProgressTest, WaitBoxMirrorsItsProgress) {
    registerResources();
    WaitBox::show("Quarry", "Scanning..", nullptr, nullptr);
    auto poll = [](int progress) {
        EXPECT_TRUE(waitUntil([] { return WaitBox::isUpdateDue(); }, 2000));
        return WaitBox::updateAndPoll(progress);
    };
    // 0 is raised to 1 and sent as 0.01, 150 is cut to 1.0, the repeated 150 sends nothing, and 50
    // gives 0.5. Of the two -1 polls below only the first sends BUSY.
    for (int progress : {0, 150, 150, 50})
        poll(progress);
    poll(-1);
    poll(-1);
    EXPECT_EQ((QList<QVariantMap>{STARTED, percent(0.01), percent(1.0), percent(0.5), BUSY}),
              listener->takeUpdates());

    for (QWidget *widget : QApplication::allWidgets())
        if (auto *box = qobject_cast<MyQProgressDialog *>(widget))
            box->cancel();
    EXPECT_TRUE(poll(0));
    WaitBox::hide();
    // The poll that saw the cancel and hide() together send a single end.
    EXPECT_EQ((QList<QVariantMap>{ENDED}), listener->takeUpdates());
}

} // namespace

#include "task_progress_test.moc"
