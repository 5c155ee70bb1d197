/*
 * Narrows the panes to those that are open, finds the one holding the focus and moves one step
 * round the ring.
 */
#include "host/ui/pane_focus.hpp"

#include <QApplication>
#include <QDockWidget>

namespace host {

int focusNextPane(const std::vector<Pane> &panes, bool backwards) {
    std::vector<size_t> open; // indexes into panes
    for (size_t n = 0; n < panes.size(); ++n)
        if (panes[n].focus && (!panes[n].dock || !panes[n].dock->isHidden()))
            open.push_back(n);
    if (open.empty())
        return -1;
    QWidget *focused = QApplication::focusWidget();
    size_t count = open.size(), at = count; // none holds the focus
    for (size_t n = 0; n < count; ++n) {
        const Pane &p = panes[open[n]];
        QWidget *holder = p.dock ? p.dock : p.focus;
        // The focus often sits in a child of the dock, so ancestors count too.
        if (focused && (focused == holder || holder->isAncestorOf(focused)))
            at = n;
    }
    // Adding count - 1 steps back without taking an unsigned value below zero: with three open
    // panes, going back from 0 gives (0 + 2) % 3 = 2.
    size_t next = at == count ? 0 : (backwards ? at + count - 1 : at + 1) % count;
    const Pane &target = panes[open[next]];
    if (auto *dock = qobject_cast<QDockWidget *>(target.dock))
        dock->raise(); // a tab behind another comes to the front
    target.focus->setFocus(Qt::OtherFocusReason);
    return int(open[next]);
}

} // namespace host
