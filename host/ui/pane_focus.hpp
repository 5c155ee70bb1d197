// F6 and Shift-F6: the focus goes round the panes of the main window (the listing, the hex view, each list
// window on show, the output window), raising a pane that hides behind a tab.
#pragma once

#include <QWidget>
#include <vector>

namespace host {

// A pane: the widget that takes the focus, and the dock that holds it (null for the listing).
struct Pane {
    QWidget *focus;
    QWidget *dock;
};

// Gives the focus to the pane after (or before) the one that holds the focus now; the first pane
// when none does. Panes whose dock is closed are passed over. Returns the index of the pane that
// has the focus now, or -1 when no pane is open.
int focusNextPane(const std::vector<Pane> &panes, bool backwards);

} // namespace host
