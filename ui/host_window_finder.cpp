/*
 * Searches the top-level widgets once and remembers a window id, not a pointer.
 */
#include "ui/host_window_finder.hpp"

#include <QApplication>
#include <QMainWindow>

static NativeWindow cachedMainWindow = 0;

NativeWindow mainWindowHandle() {
    if (cachedMainWindow != 0)
        return cachedMainWindow;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(widget)) {
            cachedMainWindow = static_cast<NativeWindow>(widget->winId());
            break;
        }
    }
    return cachedMainWindow;
}

QWidget *mainWindowWidget() {
    NativeWindow handle = mainWindowHandle();
    // QWidget::find() gives null when no widget has this id, where a stored pointer would dangle.
    return handle ? QWidget::find(static_cast<WId>(handle)) : nullptr;
}
