/*
 * Drives Qt dialogs without a person, by sending them synthetic mouse and key events. An event
 * filter notices a modal dialog being shown and queues its answer, which sets check boxes, presses
 * buttons and then sends a closing key, rejecting the dialog if it stays open. Progress boxes take
 * another path: a polling timer finds them among the top-level widgets and gives each its own
 * delayed cancel.
 */
#include "host/app/batch_dialogs.hpp"

#include "host/kernel/face.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>

namespace host {

namespace {

// Button texts may carry a mnemonic ampersand that the user never sees.
bool sameText(const QString &shown, const std::string &wanted) {
    QString w = QString::fromStdString(wanted);
    if (shown == w)
        return true;
    // A doubled ampersand stands for a real one, so it is parked as \x01 while the single ones are
    // removed: "Save && E&xit" becomes "Save & Exit".
    QString plain = shown;
    plain.replace(QLatin1String("&&"), QLatin1String("\x01")).remove('&').replace('\x01', '&');
    return plain == w;
}

void click(QAbstractButton *button) {
    // Qt buttons count a click when the release lands inside a button that is already down, so the
    // press goes first and both use the centre.
    QPoint at = button->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

void sendKey(QWidget *to, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

} // namespace

DialogAnswerer::DialogAnswerer(const BatchOptions &options, Face &face) : options_(options), face_(face) {}

bool DialogAnswerer::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && !qobject_cast<QProgressDialog *>(dialog) && dialog->isModal()) {
            // Queued, so that the dialog's own event loop runs by the time it is answered.
            QPointer<QDialog> d(dialog);
            // The QPointer turns null if the dialog is destroyed before the queued call runs, and
            // answer() then returns at once.
            QMetaObject::invokeMethod(
                this, [this, d] { answer(d); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void DialogAnswerer::answer(QPointer<QDialog> dialog) {
    if (!dialog || !dialog->isVisible())
        return;
    // Check boxes are set before the presses, since a press may close the dialog.
    for (const auto &[text, on] : options_.checks)
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
            if (sameText(box->text(), text))
                box->setChecked(on);
    for (const std::string &text : options_.presses) {
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (dialog && dialog->isVisible() && button->isVisible() && sameText(button->text(), text))
                click(button);
        }
    }
    // If a press has already closed the dialog, no key is sent.
    if (!dialog || !dialog->isVisible())
        return;
    sendKey(dialog, options_.cancelDialogs ? Qt::Key_Escape : Qt::Key_Return);
    if (dialog && dialog->isVisible()) {
        // No default button took the key: close it rather than wait for a person forever.
        face_.notice("quarry-host: the dialog \"" + dialog->windowTitle().toStdString() +
                     "\" did not close on " + (options_.cancelDialogs ? "Escape" : "Enter") +
                     "; rejected it");
        dialog->reject();
    }
}

// topLevelWidgets() also lists hidden widgets, so boxes that have not shown yet are cancelled too.
void cancelProgressBoxes() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QProgressDialog *>(w))
            box->cancel();
}

ProgressCanceller::ProgressCanceller(int ms, std::function<void()> traced)
    : ms_(ms), traced_(std::move(traced)) {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, &ProgressCanceller::look);
}

// Stopping ends only the search; delayed cancels that were already started still fire.
void ProgressCanceller::setActive(bool active) {
    if (active)
        poll_.start();
    else
        poll_.stop();
}

void ProgressCanceller::look() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QProgressDialog *>(w);
        if (!box || std::find(seen_.begin(), seen_.end(), box) != seen_.end())
            continue;
        // Remembered so that later polls do not start a second timer for the same box. An entry
        // whose box is destroyed turns null, so a new box at the same address still counts as new.
        seen_.emplace_back(box);
        // With the box as context object, Qt drops the call if the box is destroyed before the
        // delay is over.
        QTimer::singleShot(ms_, box, [this, box] {
            traced_();
            box->cancel();
        });
    }
}

} // namespace host
