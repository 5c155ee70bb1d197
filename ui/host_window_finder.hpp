// Finds the host's main window from inside the plug-in: the first QMainWindow among the
// application's top-level widgets.
#pragma once

#include "ui/task_progress.hpp"

#include <QtGlobal>

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

// Its native window id, cached once found; 0 when there is none (the next call looks again).
NativeWindow mainWindowHandle();
// The widget behind mainWindowHandle(), null when there is none.
QWidget *mainWindowWidget();
