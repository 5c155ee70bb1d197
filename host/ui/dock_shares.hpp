// Docks that grow back with the window: each dock keeps the share of the window's height (docks
// above or below the listing) or width (docks beside it) that a person (a drag of its edge) or
// the window's own layout last gave it, and gets that share again whenever the window's size
// changes. Shrinking the window below what the docks need therefore loses nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QDockWidget;
class QMainWindow;

namespace host {

class DockShares : public QObject {
public:
    explicit DockShares(QMainWindow &window);

    // The dock's size, once laid out, is its share from now on.
    void track(QDockWidget *dock);
    void forget(QDockWidget *dock);
    // Takes every tracked dock's size as its share once the layout asked for has been made.
    void rememberSoon();

    // Once the docks are laid out after the window's size changed or a dock came.
    std::function<void()> onSettled;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool vertical(QDockWidget *dock) const; // a dock above or below the listing
    void remember();
    void rememberOne(QDockWidget *dock);
    void restore();

    QMainWindow &window_;
    std::map<QDockWidget *, double> shares_;
    bool windowResizing_ = false;
};

} // namespace host
