#include "host/ui/dock_shares.hpp"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace host {

DockShares::DockShares(QMainWindow &window) : QObject(&window), window_(window) {
    window_.installEventFilter(this);
}

bool DockShares::vertical(QDockWidget *dock) const {
    Qt::DockWidgetArea area = window_.dockWidgetArea(dock);
    return area == Qt::BottomDockWidgetArea || area == Qt::TopDockWidgetArea;
}

void DockShares::track(QDockWidget *dock) {
    dock->installEventFilter(this);
    shares_.emplace(dock, 0.0);
    if (window_.isVisible())
        rememberSoon(); // a dock that comes later; the first ones take their share at the first layout
}

void DockShares::rememberSoon() {
    QTimer::singleShot(0, this, &DockShares::remember); // after the layout's posted request
}

void DockShares::forget(QDockWidget *dock) {
    dock->removeEventFilter(this);
    shares_.erase(dock);
}

void DockShares::remember() {
    for (auto &[dock, share] : shares_)
        rememberOne(dock);
    if (onSettled)
        onSettled();
}

void DockShares::rememberOne(QDockWidget *dock) {
    if (dock->isFloating() || !dock->isVisible() || window_.width() <= 0 || window_.height() <= 0)
        return; // a hidden dock keeps the share it had
    shares_[dock] =
        vertical(dock) ? double(dock->height()) / window_.height() : double(dock->width()) / window_.width();
}

bool DockShares::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Resize) {
        if (watched == &window_) {
            if (!windowResizing_) {
                windowResizing_ = true;
                QTimer::singleShot(0, this, [this] {
                    restore();
                    windowResizing_ = false;
                });
            }
        } else if (!windowResizing_ && (QApplication::mouseButtons() & Qt::LeftButton)) {
            // The window kept its size: a person drags a dock's edge. (A dock that a small
            // window squeezes keeps its share.)
            auto found = shares_.find(static_cast<QDockWidget *>(watched));
            if (found != shares_.end())
                rememberOne(found->first);
        }
    }
    return QObject::eventFilter(watched, event);
}

void DockShares::restore() {
    QList<QDockWidget *> tall, wide;
    QList<int> heights, widths;
    for (auto &[dock, share] : shares_) {
        if (dock->isFloating() || !dock->isVisible())
            continue;
        if (share <= 0) {
            rememberOne(dock); // the size the window's layout gave it first
            continue;
        }
        if (vertical(dock)) {
            tall << dock;
            heights << int(share * window_.height());
        } else {
            wide << dock;
            widths << int(share * window_.width());
        }
    }
    if (!tall.isEmpty())
        window_.resizeDocks(tall, heights, Qt::Vertical);
    if (!wide.isEmpty())
        window_.resizeDocks(wide, widths, Qt::Horizontal);
    if (onSettled)
        QTimer::singleShot(0, this, [this] { onSettled(); }); // once laid out
}

} // namespace host
