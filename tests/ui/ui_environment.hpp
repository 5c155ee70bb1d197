// What every user-interface test runs in: one QApplication, a hidden host main window (as the
// batch host has), and a private session bus for the taskbar progress.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

QT_BEGIN_NAMESPACE
class QMainWindow;
QT_END_NAMESPACE

namespace ui_testing {

QMainWindow *hostMainWindow();
// The address of the private session bus, empty when dbus-daemon could not be started.
const QString &sessionBusAddress();

// Pumps events until done() holds or timeoutMs pass; returns done().
template <class Done> bool waitUntil(Done &&done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace ui_testing
