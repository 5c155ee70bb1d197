/*
 * Builds the surroundings of the tests once per run: a private session bus, then the QApplication,
 * then a main window that is never shown here. The bus comes first so that its address is in the
 * environment before Qt can connect, and teardown goes in reverse.
 */
#include "tests/ui/ui_environment.hpp"

#include <QApplication>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/types.h>

namespace ui_testing {
namespace {

QString busAddress;

// Starts a session bus of our own; the taskbar module connects to whatever
// DBUS_SESSION_BUS_ADDRESS names when it first needs the bus.
pid_t startSessionBus() {
    // --fork lets the command return while the daemon lives on, so pclose() does not block. The
    // address comes on the first line, the pid on the second.
    FILE *daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (!daemon)
        return 0;
    char address[512] = {}, pid[32] = {};
    bool read = std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
    pclose(daemon);
    if (!read)
        return 0;
    busAddress = QString::fromUtf8(address).trimmed();
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8().constData(), 1);
    return static_cast<pid_t>(std::atoi(pid));
}

class UiEnvironment : public testing::Environment {
public:
    void SetUp() override {
        busPid = startSessionBus();
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        mainWindow = std::make_unique<QMainWindow>();
        mainWindow->setGeometry(100, 100, 800, 600);
        // Creates the native window without showing it, so the host has a window id to be found
        // by.
        mainWindow->winId();
    }
    void TearDown() override {
        mainWindow.reset();
        app.reset();
        if (busPid > 0)
            kill(busPid, SIGTERM);
    }

    std::unique_ptr<QApplication> app;
    std::unique_ptr<QMainWindow> mainWindow;
    pid_t busPid = 0;
};

// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
UiEnvironment *environment =
    static_cast<UiEnvironment *>(testing::AddGlobalTestEnvironment(new UiEnvironment));

} // namespace

QMainWindow *hostMainWindow() {
    return environment->mainWindow.get();
}
const QString &sessionBusAddress() {
    return busAddress;
}

} // namespace ui_testing
