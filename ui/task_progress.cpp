// The desktop's counterpart of a taskbar button's progress: the launcher entry signal on the
// session bus, which docks and task managers show on the application's button. There is no
// counterpart of a tab under the button: the tracking window is kept as state only.
#include "ui/task_progress.hpp"

#include "plugin/guard.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

unsigned int taskbarButtonCreatedMessage = 0;

namespace {

const char LAUNCHER_PATH[] = "/com/quarry/LauncherEntry";
const char LAUNCHER_INTERFACE[] = "com.canonical.Unity.LauncherEntry";
const char APPLICATION_URI[] = "application://quarry-host.desktop";

bool active = false; // a session bus was found by start()
bool indeterminate = false;
NativeWindow mainWindow = 0;
NativeWindow trackingWindow = 0;

void sendUpdate(const QVariantMap &properties) {
    if (!QCoreApplication::instance()) // the unload clean-up may come after the application
        return;
    QDBusMessage update = QDBusMessage::createSignal(LAUNCHER_PATH, LAUNCHER_INTERFACE, "Update");
    update << QString(APPLICATION_URI) << properties;
    QDBusConnection::sessionBus().send(update);
}

constexpr char FAULT_FORMAT[] = "** Exception in TaskProgress method: %s()! ***\n";

} // namespace

namespace TaskProgress {

void start(NativeWindow window) {
    reportingFaults(FAULT_FORMAT, "TaskProgress::start", [&] {
        if (window == 0)
            return;
        trackingWindow = 0;
        indeterminate = false;
        mainWindow = window;
        active = QDBusConnection::sessionBus().isConnected();
        if (active)
            sendUpdate({{"progress", 0.0}, {"progress-visible", true}});
    });
}

void setProgress(int percent) {
    if (!active)
        return;
    if (percent < 0) {
        // The interface has no busy state: the bar stays visible and keeps its value.
        indeterminate = true;
        sendUpdate({{"progress-visible", true}});
        return;
    }
    if (indeterminate)
        return;
    sendUpdate({{"progress", (percent < 100 ? percent : 100) / 100.0}});
}

void setTrackingWindow(NativeWindow window) {
    reportingFaults(FAULT_FORMAT, "TaskProgress::setTrackingWindow",
                    [&] { trackingWindow = active && window != 0 ? window : 0; });
}

void end() {
    reportingFaults(FAULT_FORMAT, "TaskProgress::end", [] {
        if (!active)
            return;
        indeterminate = false;
        sendUpdate({{"progress-visible", false}});
        active = false;
    });
}

} // namespace TaskProgress
