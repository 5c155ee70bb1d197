#include "ui/wait_box.hpp"

#include "plugin/guard.hpp"
#include "ui/host_window_finder.hpp"
#include "ui/my_progress_dialog.hpp"
#include "ui/task_progress.hpp"

#include <QCoreApplication>
#include <QPointer>

#include <atomic>

namespace {

// The box's parent is the host's main window; should that window go first, it takes the box with
// it and the pointer turns null.
QPointer<MyQProgressDialog> box;
bool showing = false;
std::atomic<bool> updateDue{false};

constexpr char FAULT_FORMAT[] = "** Exception in Tarrybox method: %s()! ***\n";

void pumpEvents(int times) {
    for (int i = 0; i < times; ++i)
        QCoreApplication::processEvents();
}

} // namespace

namespace WaitBox {

void show(const char *title, const char *label, const char *styleSheet, const char *icon) {
    reportingFaults(FAULT_FORMAT, "WaitBox::show", [&] {
        if (showing)
            return;
        box = new MyQProgressDialog(title, label, styleSheet, icon, updateDue);
        updateDue = true;
        showing = true;
        TaskProgress::start(mainWindowHandle());
        TaskProgress::setTrackingWindow(static_cast<NativeWindow>(box->winId()));
    });
}

void hide() {
    reportingFaults(FAULT_FORMAT, "WaitBox::hide", [] {
        if (!showing)
            return;
        showing = false;
        TaskProgress::end();
        if (box) {
            box->close();
            delete box.data();
        }
    });
}

bool updateAndPoll(int progress) {
    if (!showing || !box || !updateDue.load(std::memory_order_relaxed))
        return false;
    if (box->cancelled)
        return true;
    if (box->wasCanceled()) {
        // updateDue stays raised: every later poll reports the cancel at once.
        box->cancelled = true;
        TaskProgress::end();
        return true;
    }
    updateDue = false;

    if (box->busyMode) {
        box->setValue(box->lastValue++);
        pumpEvents(2);
    } else if (progress == -1) {
        box->busyMode = true;
        TaskProgress::setProgress(-1);
        // A 0..0 range: every new value steps the busy animation.
        box->setRange(0, 0);
        box->setValue(1);
        box->lastValue = 2;
        pumpEvents(2);
    } else {
        int value = progress < 1 ? 1 : progress > 100 ? 100 : progress;
        if (value != box->lastValue) {
            box->setValue(value);
            TaskProgress::setProgress(value);
            box->lastValue = value;
        }
        pumpEvents(1);
    }
    return box && box->cancelled; // the pumped events may have hidden the box
}

bool isUpdateDue() {
    return updateDue.load(std::memory_order_relaxed);
}

bool isShowing() {
    return showing && box && !box->cancelled;
}

void setLabelText(const char *text) {
    reportingFaults(FAULT_FORMAT, "WaitBox::setLabelText", [&] {
        if (box && text)
            box->setLabelText(QString::fromUtf8(text));
    });
}

void processIdaEvents() {
    reportingFaults(FAULT_FORMAT, "WaitBox::processIdaEvents", [] { QCoreApplication::processEvents(); });
}

} // namespace WaitBox
