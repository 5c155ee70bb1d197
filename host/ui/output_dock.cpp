/*
 * Shows appended text in a read-only pane and keeps its end in view for as long as the reader
 * stays there. Two flags carry the state: following_ is worked out from the vertical bar's
 * position when that bar moves, and scrolling_ marks moves the dock makes itself, so that they are
 * not taken for the reader's. Code that moves the vertical bar on the dock's behalf has to set
 * scrolling_ around the move, or following_ may change by accident.
 */
#include "host/ui/output_dock.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace host {

namespace {
constexpr int kMaxLines = 200000; // older lines go first
}

OutputDock::OutputDock(QWidget *parent) : QDockWidget(tr("Output window"), parent) {
    setObjectName(QStringLiteral("output"));
    edit_ = new QPlainTextEdit;
    edit_->setReadOnly(true);
    edit_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    edit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit_->setMaximumBlockCount(kMaxLines);
    edit_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit_, &QWidget::customContextMenuRequested, this, &OutputDock::showMenu);
    QScrollBar *bar = edit_->verticalScrollBar();
    // The reader follows only at the very end: with a maximum of 500, a value of 500 follows and
    // 499 stops.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (!scrolling_)
            following_ = value >= bar->maximum();
    });
    // A range that grows (a line, or the horizontal bar taking a line's room) keeps the end in view.
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (following_)
            showEnd();
    });

    auto *clearButton = new QToolButton;
    clearButton->setText(tr("Clear"));
    connect(clearButton, &QToolButton::clicked, this, &OutputDock::clear);
    auto *copyButton = new QToolButton;
    copyButton->setText(tr("Copy"));
    connect(copyButton, &QToolButton::clicked, this, &OutputDock::copy);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    buttons->addWidget(copyButton);
    buttons->addWidget(clearButton);

    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(buttons);
    layout->addWidget(edit_);
    // The widgets made above without a parent get one by now: the layouts give theirs to body, and
    // setWidget gives body to the dock, which deletes them with itself.
    setWidget(body);
}

// Inserts through a cursor of its own, so a selection in the pane is not replaced and the
// read-only setting does not stop the text. No line break is added: a line may arrive in several
// pieces.
void OutputDock::append(const QString &text) {
    QTextCursor end(edit_->document());
    end.movePosition(QTextCursor::End);
    scrolling_ = true; // the insertion moves the bars by itself
    end.insertText(text);
    scrolling_ = false;
    if (following_)
        showEnd();
}

void OutputDock::showEnd() {
    scrolling_ = true;
    edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->maximum());
    // Following includes the first column, so a long line does not leave the view shifted to the
    // right.
    edit_->horizontalScrollBar()->setValue(edit_->horizontalScrollBar()->minimum());
    scrolling_ = false;
}

// Reads the bars themselves instead of following_, which knows nothing of the horizontal position.
bool OutputDock::endInView() const {
    const QScrollBar *down = edit_->verticalScrollBar(), *across = edit_->horizontalScrollBar();
    return down->value() == down->maximum() && across->value() == across->minimum();
}

QString OutputDock::text() const {
    return edit_->toPlainText();
}

void OutputDock::clear() {
    edit_->clear();
    // Emptying the pane also ends a scrolled-up state, so the next text is followed again.
    following_ = true;
}

void OutputDock::copy() {
    // Qt separates the lines of a selection with U+2029, which becomes a plain newline here so
    // that the text pastes as ordinary lines.
    QString selected = edit_->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
    QApplication::clipboard()->setText(selected.isEmpty() ? text() : selected);
}

void OutputDock::showMenu(const QPoint &at) {
    QMenu menu;
    menu.addAction(tr("Copy"), this, &OutputDock::copy);
    menu.addAction(tr("Clear"), this, &OutputDock::clear);
    // exec returns only when the menu has closed, so the menu can live on the stack.
    menu.exec(edit_->mapToGlobal(at));
}

} // namespace host
