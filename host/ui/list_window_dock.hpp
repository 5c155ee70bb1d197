// A list window: a dock with the chooser's title, icon and columns, rows drawn on demand.
// A click on a column header sorts by it (again: the other way), the filter field in the title
// bar (Ctrl-F; Esc clears it) narrows the rows; Ctrl-C and the context menu copy or save rows as
// tab-separated lines. Double-click or Enter hands the selection to the chooser as the chooser's
// own row indexes; closing asks the owner to close it.
#pragma once

#include "host/kernel/list_windows.hpp"
#include "host/ui/chooser_model.hpp"
#include "host/ui/list_window_rows.hpp"

#include <QDockWidget>
#include <QTimer>
#include <functional>

QT_BEGIN_NAMESPACE
class QLabel;
class QLineEdit;
class QTableView;
QT_END_NAMESPACE

namespace host {

class ListWindowDock : public QDockWidget {
public:
    ListWindowDock(ListWindow &window, const QIcon &icon, QWidget *parent = nullptr);

    ListWindow &window() const { return window_; }
    QTableView *view() const { return view_; }
    // The rows as the window shows them (its view's model), and the chooser's in its own order.
    ListWindowRows &rows() { return shown_; }
    ChooserModel &chooserRows() { return model_; }
    QLineEdit *filterField() const { return filter_; }
    void setIcon(const QIcon &icon);
    // The chooser said its rows changed, or a second choose() asked for this window.
    void refresh();
    // The window is going: nothing is asked of the chooser any more.
    void detach() { model_.detach(); }

    // The selected rows as the chooser numbers them, top to bottom as shown; the current row
    // alone when nothing is selected.
    sizevec_t selection() const;
    // Enter on the selection.
    void enter();

    // Tab-separated lines, one per row (shown row numbers), the header line first when asked.
    QString rowsAsText(const std::vector<int> &rows, bool withHeader) const;
    // The header line and every shown row.
    QString allRowsAsText() const;
    void copySelection();
    void copyAll();
    void saveAsTsv();

    // The user closes the window (the owner closes it in the kernel, which detaches it).
    std::function<void(ListWindowDock &)> onClose;
    // For scripted sessions, one line per step: "sorted by COLUMN ascending", "shows N rows",
    // "copied N rows", and "header COLUMN@X,Y ..." (each header's middle, in the coordinates
    // of the top-level window) whenever the headers move.
    std::function<void(const QString &)> onTrace;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Before the rows are painted, a changed row count resets them.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shown row numbers of the selection, top to bottom; the current row when none is selected.
    std::vector<int> selectedRows() const;
    QWidget *makeTitleBar();
    void addActions();
    void showMenu(const QPoint &at);
    void applyFilter();
    void clearFilter();
    // Columns keep the chooser's widths at least; a column of addresses grows to its longest.
    void fitColumns();
    void keepSelectionAcrossReset();
    void trace(const QString &line) const;
    void traceHeaders() const;

    ListWindow &window_;
    ChooserModel model_;
    ListWindowRows shown_;
    QTableView *view_;
    QLabel *iconLabel_ = nullptr;
    QLineEdit *filter_ = nullptr;
    QTimer filterTimer_;
    QTimer headerTrace_;
    std::vector<size_t> keptSelection_; // chooser rows, across a reset of the shown rows
    long keptCurrent_ = -1;
};

} // namespace host
