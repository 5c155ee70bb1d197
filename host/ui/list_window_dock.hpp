// A list window: a dock with the chooser's title, icon and columns, rows drawn on demand.
// Double-click or Enter hands the selection to the chooser; closing asks the owner to close it.
#pragma once

#include "host/kernel/list_windows.hpp"
#include "host/ui/chooser_model.hpp"

#include <QDockWidget>
#include <functional>

class QLabel;
class QTableView;

namespace host {

class ListWindowDock : public QDockWidget {
public:
    ListWindowDock(ListWindow &window, const QIcon &icon, QWidget *parent = nullptr);

    ListWindow &window() const { return window_; }
    QTableView *view() const { return view_; }
    ChooserModel &rows() { return model_; }
    void setIcon(const QIcon &icon);
    // The chooser said its rows changed, or a second choose() asked for this window.
    void refresh();
    // The window is going: nothing is asked of the chooser any more.
    void detach() { model_.detach(); }

    // The selection, in ascending row order; the current row alone when nothing is selected.
    sizevec_t selection() const;
    // Enter on the selection.
    void enter();

    // The user closes the window (the owner closes it in the kernel, which detaches it).
    std::function<void(ListWindowDock &)> onClose;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Before the rows are painted, a changed row count resets them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeTitleBar();

    ListWindow &window_;
    ChooserModel model_;
    QTableView *view_;
    QLabel *iconLabel_ = nullptr;
};

} // namespace host
