// The output window: what msg() writes, in a fixed-width font, following new text.
#pragma once

#include <QDockWidget>

class QPlainTextEdit;

namespace host {

class OutputDock : public QDockWidget {
public:
    explicit OutputDock(QWidget *parent = nullptr);

    void append(const QString &text);
    QString text() const;
    void clear();
    // The selection, or everything when nothing is selected, to the clipboard.
    void copy();

private:
    void showMenu(const QPoint &at);

    QPlainTextEdit *edit_;
};

} // namespace host
