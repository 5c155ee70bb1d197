// Stepping through a list window from the listing: Ctrl-Down and Ctrl-Up move to the next or the
// previous row of the list window last used and enter it (its chooser jumps there), while the
// focus stays in the listing.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QMenu;
class QWidget;

namespace host {

class ListWindowDock;

class ListReview : public QObject {
public:
    explicit ListReview(QWidget &window);

    void addTo(QMenu &menu);
    // A list window opened, or a person used one.
    void used(ListWindowDock *dock) { last_ = dock; }
    ListWindowDock *last() const { return last_; }
    // False when there is no list window or no row that way.
    bool step(int by);

    // After each step: the focus goes back to the listing.
    std::function<void()> afterStep;

private:
    QPointer<ListWindowDock> last_;
};

} // namespace host
