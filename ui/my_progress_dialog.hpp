// The wait box's window: a fixed-size progress dialog with a thin bar and a CANCEL button, a
// window-modal child of the host's main window, kept over it and minimised and restored together
// with it.
#pragma once

#include "ui/update_timer.hpp"

#include <QPointer>
#include <QProgressDialog>

#include <atomic>
#include <memory>

class MyQProgressDialog : public QProgressDialog {
    Q_OBJECT
public:
    // updateDue is raised every 100 ms while the box lives.
    MyQProgressDialog(const char *title, const char *label, const char *styleSheet, const char *icon,
                      std::atomic<bool> &updateDue);
    ~MyQProgressDialog() override;

    int lastValue = -1; // percent mode: the bar's last value; busy mode: the next step
    bool cancelled = false;
    bool busyMode = false;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool swallowsInput(QObject *watched, QEvent *event) const;
    void placeControls();
    void centreOverMainWindow();

    QPointer<QWidget> watchedMainWindow; // holds our event filter (the minimise coupling)
    std::unique_ptr<UpdateTimer> updateTimer;
};
