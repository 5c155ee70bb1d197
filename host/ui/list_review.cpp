/*
 * Remembers the list window that last had the focus and steps through its rows by shortcut. step()
 * moves the current row, lets the dock enter it and then calls afterStep.
 */
#include "host/ui/list_review.hpp"

#include "host/ui/list_window_dock.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>

namespace host {

ListReview::ListReview(QWidget &window) : QObject(&window) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The focus is usually on a child such as the table, so the parents are searched; without
        // a dock among them last_ stays as it was.
        for (QWidget *w = now; w; w = w->parentWidget())
            if (auto *dock = dynamic_cast<ListWindowDock *>(w)) {
                last_ = dock;
                return;
            }
    });
}

void ListReview::addTo(QMenu &menu) {
    QAction *next = menu.addAction(tr("Next list row"), this, [this] { step(1); });
    next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    QAction *previous = menu.addAction(tr("Previous list row"), this, [this] { step(-1); });
    previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
}

bool ListReview::step(int by) {
    ListWindowDock *dock = last_;
    if (!dock)
        return false;
    QTableView *view = dock->view();
    int rows = view->model()->rowCount();
    // Without a current row, a step down starts at row 0 and a step up at the last one.
    int current = view->currentIndex().isValid() ? view->currentIndex().row() : (by > 0 ? -1 : rows);
    int next = current + by;
    if (next < 0 || next >= rows)
        return false;
    QModelIndex at = view->model()->index(next, 0);
    // Selected before enter(), which passes the selected rows to the chooser.
    view->selectionModel()->setCurrentIndex(at,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(at);
    dock->enter();
    if (afterStep)
        afterStep();
    return true;
}

} // namespace host
