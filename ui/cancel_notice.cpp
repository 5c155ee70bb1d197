/*
 * Sets the cursor and message on construction and takes both back on destruction; override cursors
 * form a stack, so each set needs its restore.
 */
#include "ui/cancel_notice.hpp"

#include "ui/host_window_finder.hpp"

#include <QApplication>
#include <QMainWindow>
#include <QStatusBar>

namespace {

QStatusBar *mainStatusBar() {
    auto *main = qobject_cast<QMainWindow *>(mainWindowWidget());
    // QMainWindow::statusBar() creates an empty bar if the window has none.
    return main ? main->statusBar() : nullptr;
}

} // namespace

CancelNotice::CancelNotice() {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (QStatusBar *bar = mainStatusBar())
        bar->showMessage(QStringLiteral("Canceling scan..."));
}

CancelNotice::~CancelNotice() {
    if (QStatusBar *bar = mainStatusBar())
        bar->clearMessage();
    QApplication::restoreOverrideCursor();
}
