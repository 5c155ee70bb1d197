// Answers the plug-in's dialogs as a person would, and cancels progress boxes on request.
#pragma once

#include "host/app/batch_options.hpp"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QDialog;
QT_END_NAMESPACE

namespace host {

class Face;

// Every modal dialog that shows gets the --check states, the --press presses, then Enter (or
// Escape with --cancel-dialogs). Progress boxes are left alone.
class DialogAnswerer : public QObject {
public:
    DialogAnswerer(const BatchOptions &options, Face &face);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void answer(QPointer<QDialog> dialog);

    const BatchOptions &options_;
    Face &face_;
};

// While a run is active, looks for new progress boxes and cancels each one ms after it appeared.
// Progress boxes are created hidden and show late, so they are found by polling.
class ProgressCanceller : public QObject {
public:
    // traced: called as each box is cancelled.
    ProgressCanceller(int ms, std::function<void()> traced);
    void setActive(bool active);

private:
    void look();

    int ms_;
    std::function<void()> traced_;
    QTimer poll_;
    std::vector<QPointer<QProgressDialog>> seen_;
};

// Cancels every progress box there is, shown or not yet.
void cancelProgressBoxes();

} // namespace host
