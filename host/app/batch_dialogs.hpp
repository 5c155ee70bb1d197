// Answers the plug-in's dialogs as a person would, and cancels progress boxes on request.
#pragma once

#include "host/app/batch_options.hpp"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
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
    explicit ProgressCanceller(int ms);
    void setActive(bool active);

private:
    void look();

    int ms_;
    QTimer poll_;
    std::vector<QPointer<QProgressDialog>> seen_;
};

} // namespace host
