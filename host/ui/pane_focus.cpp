#include "host/ui/pane_focus.hpp"

#include <QApplication>
#include <QDockWidget>

namespace host {

void focusNextPane(const std::vector<Pane> &panes, bool backwards) {
    std::vector<Pane> open;
    for (const Pane &p : panes)
        if (p.focus && (!p.dock || !p.dock->isHidden()))
            open.push_back(p);
    if (open.empty())
        return;
    QWidget *focused = QApplication::focusWidget();
    size_t count = open.size(), at = count; // none holds the focus
    for (size_t n = 0; n < count; ++n) {
        QWidget *holder = open[n].dock ? open[n].dock : open[n].focus;
        if (focused && (focused == holder || holder->isAncestorOf(focused)))
            at = n;
    }
    size_t next = at == count ? 0 : (backwards ? at + count - 1 : at + 1) % count;
    if (auto *dock = qobject_cast<QDockWidget *>(open[next].dock))
        dock->raise(); // a tab behind another comes to the front
    open[next].focus->setFocus(Qt::OtherFocusReason);
}

} // namespace host
