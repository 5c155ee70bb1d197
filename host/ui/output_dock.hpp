// The output window: what msg() writes, in a fixed-width font, following new text (the last
// line and the first column in view) unless the person has scrolled up.
#pragma once

#include <QDockWidget>

QT_BEGIN_NAMESPACE
class QPlainTextEdit;
QT_END_NAMESPACE

namespace host {

class OutputDock : public QDockWidget {
public:
    explicit OutputDock(QWidget *parent = nullptr);

    void append(const QString &text);
    QString text() const;
    void clear();
    // The selection, or everything when nothing is selected, to the clipboard.
    void copy();
    // The last line and the first column are in view, as when following.
    bool endInView() const;

private:
    void showMenu(const QPoint &at);
    void showEnd();

    QPlainTextEdit *edit_;
    // The end of the text is in view and stays there as text comes, until the person scrolls
    // away from it; scrolling back to the end follows again.
    bool following_ = true;
    bool scrolling_ = false; // our own scrolling, not the person's
};

} // namespace host
