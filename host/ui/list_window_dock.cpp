/*
 * Shows a chooser's rows in a dock with a filter, sorting, copying and saving. Rows pass from the
 * chooser through model_, which numbers them as the chooser does, to shown_, which sorts and
 * filters them for the table; sourceRow() and rowOf() translate between the two numberings. After
 * a change refresh() resets the model, and the handlers of keepSelectionAcrossReset() carry the
 * selection over. The chooser can be gone before the dock is, so code that takes it from model_
 * tests it for null.
 */
#include "host/ui/list_window_dock.hpp"

#include "host/ui/cut_text_tooltip.hpp"
#include "host/ui/file_dialogs.hpp"
#include "host/ui/replacing_file.hpp"
#include "host/ui/row_order.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <numeric>

namespace host {

namespace {
constexpr int kWidthMask = 0xFFFF; // the rest of a width holds CHCOL_ flags
constexpr int kIconSize = 16;
constexpr int kCellPadding = 12;        // pixels around a cell's text
constexpr int kFilterDelayMs = 150;     // typing pauses this long before a large list is filtered
constexpr size_t kMeasuredRows = 20000; // rows measured for a column's width, spread over the list

// A cell's text on one tab-separated line.
QString tsvCell(QString text) {
    // Tabs and line breaks would split the cell into more columns or rows.
    return text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
}
} // namespace

ListWindowDock::ListWindowDock(ListWindow &window, const QIcon &icon, QWidget *parent)
    : QDockWidget(QString::fromUtf8(window.chooser->title ? window.chooser->title : ""), parent),
      window_(window), model_(window.chooser, window.strict), shown_(model_), view_(new QTableView) {
    setObjectName(QStringLiteral("list:") + QString::fromStdString(window.id));
    view_->setObjectName(QStringLiteral("rows"));
    view_->setModel(&shown_);
    view_->setItemDelegate(new CutTextTooltip(view_));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(true);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 4);
    QHeaderView *header = view_->horizontalHeader();
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set before sorting is enabled, since enabling it sorts at once by the indicated column.
    header->setSortIndicator(-1, Qt::AscendingOrder); // the chooser's order until a click
    header->setSortIndicatorShown(true);
    view_->setSortingEnabled(true);
    fitColumns();
    connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex &) { enter(); });
    connect(view_, &QWidget::customContextMenuRequested, this, &ListWindowDock::showMenu);
    // Connected after setModel(), so that its reset handler runs after the view has dropped the
    // old selection; slots run in the order they were connected.
    keepSelectionAcrossReset();
    view_->viewport()->installEventFilter(this);
    setWidget(view_);
    // Creates iconLabel_ and filter_, which setIcon() and the filter actions use, so it comes
    // before them.
    setTitleBarWidget(makeTitleBar());
    addActions();
    setIcon(icon);
    filterTimer_.setSingleShot(true);
    connect(&filterTimer_, &QTimer::timeout, this, &ListWindowDock::applyFilter);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        trace(QStringLiteral("sorted by %1 %2")
                  .arg(model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                       order == Qt::AscendingOrder ? QStringLiteral("ascending")
                                                   : QStringLiteral("descending")));
    });
    headerTrace_.setSingleShot(true);
    headerTrace_.setInterval(50); // once the layout has settled
    connect(&headerTrace_, &QTimer::timeout, this, &ListWindowDock::traceHeaders);
    // Each signal starts the timer afresh, so a burst of resizes gives one trace line.
    connect(header, &QHeaderView::geometriesChanged, &headerTrace_, qOverload<>(&QTimer::start));
    connect(header, &QHeaderView::sectionResized, &headerTrace_, qOverload<>(&QTimer::start));
}

void ListWindowDock::trace(const QString &line) const {
    if (onTrace)
        onTrace(line);
}

void ListWindowDock::traceHeaders() const {
    QHeaderView *header = view_->horizontalHeader();
    if (!onTrace || !header->isVisible())
        return;
    QStringList places;
    for (int col = 0; col < header->count(); ++col) {
        // The middle of the section: one at 100 that is 80 wide gives 140, which is then mapped to
        // coordinates of the top-level window.
        QPoint middle(header->sectionViewportPosition(col) + header->sectionSize(col) / 2,
                      header->height() / 2);
        QPoint at = header->viewport()->mapTo(QWidget::window(), middle);
        places << QStringLiteral("%1@%2,%3")
                      .arg(model_.headerData(col, Qt::Horizontal, Qt::DisplayRole).toString())
                      .arg(at.x())
                      .arg(at.y());
    }
    trace(QStringLiteral("header ") + places.join(' '));
}

QWidget *ListWindowDock::makeTitleBar() {
    auto *bar = new QWidget;
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 3, 3, 3);
    layout->setSpacing(6);
    iconLabel_ = new QLabel;
    iconLabel_->setFixedSize(kIconSize, kIconSize);
    auto *title = new QLabel(windowTitle());
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(tr("Filter (Ctrl-F)"));
    filter_->setClearButtonEnabled(true);
    filter_->setMaximumWidth(260);
    connect(filter_, &QLineEdit::textChanged, this, [this] {
        // Small lists filter at every keystroke. A larger one waits, and each keystroke starts the
        // 150 ms anew, so that only a pause in typing costs a pass over the rows.
        if (model_.rowCount() > int(kMeasuredRows))
            filterTimer_.start(kFilterDelayMs);
        else
            applyFilter();
    });
    // Enter does not wait for the timer, and moves the focus on to the rows.
    connect(filter_, &QLineEdit::returnPressed, this, [this] {
        applyFilter();
        view_->setFocus();
    });
    auto *close = new QToolButton;
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setToolTip(tr("Close"));
    connect(close, &QToolButton::clicked, this, &QDockWidget::close);
    layout->addWidget(iconLabel_);
    layout->addWidget(title);
    layout->addStretch();
    layout->addWidget(filter_);
    layout->addWidget(close);
    return bar;
}

void ListWindowDock::addActions() {
    auto *find = new QAction(tr("Filter"), this);
    find->setShortcut(QKeySequence::Find);
    // Limited to this dock and its children: with several list windows open, a window-wide
    // shortcut would be ambiguous.
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] {
        filter_->setFocus();
        filter_->selectAll();
    });
    QWidget::addAction(find);
    auto *clear = new QAction(tr("Clear the filter"), this);
    clear->setShortcut(Qt::Key_Escape);
    clear->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(clear, &QAction::triggered, this, &ListWindowDock::clearFilter);
    QWidget::addAction(clear);
    // On the view itself: the table's own Ctrl-C copies one cell.
    auto *copy = new QAction(tr("Copy"), view_);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ListWindowDock::copySelection);
    view_->addAction(copy);
}

void ListWindowDock::showMenu(const QPoint &at) {
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("Copy"), this, &ListWindowDock::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    // selection() falls back on the current row, so Copy is off only when there is neither.
    copy->setEnabled(!selection().empty());
    menu.addAction(tr("Copy all"), this, &ListWindowDock::copyAll);
    menu.addSeparator();
    menu.addAction(tr("Save as TSV..."), this, &ListWindowDock::saveAsTsv);
    menu.exec(view_->viewport()->mapToGlobal(at));
}

void ListWindowDock::setIcon(const QIcon &icon) {
    setWindowIcon(icon);
    iconLabel_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kIconSize, kIconSize));
    // A hidden label takes no room in the layout, so the title moves to the left edge.
    iconLabel_->setVisible(!icon.isNull());
}

void ListWindowDock::refresh() {
    model_.refresh(); // the shown rows sort and filter again, the selection is kept
    fitColumns();
}

void ListWindowDock::keepSelectionAcrossReset() {
    connect(&shown_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Taken while the old row order still holds, and as chooser rows, because the table's row
        // numbers may mean other rows after the reset.
        sizevec_t selected = selection();
        keptSelection_.assign(selected.begin(), selected.end());
        QModelIndex current = view_->currentIndex();
        keptCurrent_ = current.isValid() ? long(shown_.sourceRow(current.row())) : -1;
    });
    connect(&shown_, &QAbstractItemModel::modelReset, this, [this] {
        QItemSelection rows;
        for (size_t row : keptSelection_) {
            // A negative number means that the row is not shown now; it drops out of the
            // selection.
            int at = shown_.rowOf(row);
            if (at >= 0)
                rows.select(shown_.index(at, 0), shown_.index(at, std::max(shown_.columnCount() - 1, 0)));
        }
        int current = keptCurrent_ >= 0 ? shown_.rowOf(size_t(keptCurrent_)) : -1;
        if (current >= 0) {
            // NoUpdate moves the current row and leaves the selection alone; the select() below
            // then puts back the whole selection in one step.
            view_->selectionModel()->setCurrentIndex(shown_.index(current, 0), QItemSelectionModel::NoUpdate);
            view_->scrollTo(shown_.index(current, 0));
        }
        view_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
        keptSelection_.clear();
    });
}

void ListWindowDock::fitColumns() {
    const chooser_multi_t *c = model_.chooser();
    if (!c)
        return;
    QFontMetrics metrics = view_->fontMetrics();
    int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
    size_t count = size_t(model_.rowCount());
    // At 100000 rows every fifth is read, at most 20000 in all; below 40000 rows the step is 1 and
    // none is skipped.
    size_t step = std::max<size_t>(1, count / kMeasuredRows);
    std::vector<int> longest(size_t(std::max(c->columns, 0)), 0);
    // Every column counts as addresses until a cell says otherwise; in an empty list none does.
    std::vector<bool> addresses(longest.size(), count > 0);
    qstrvec_t cols;
    // Rows are read only while some column still looks like addresses.
    for (size_t n = 0; n < count && std::find(addresses.begin(), addresses.end(), true) != addresses.end();
         n += step) {
        model_.fetch(n, cols);
        for (size_t col = 0; col < longest.size(); ++col) {
            const qstring &text = cols[col];
            if (text.empty() || !addresses[col])
                continue;
            // One cell that is no address rules the column out for good; empty cells are passed
            // over above.
            addresses[col] = isAddressText(std::string(text.c_str(), text.size()));
            longest[col] = std::max(longest[col], metrics.horizontalAdvance(QString::fromUtf8(text.c_str())));
        }
    }
    for (int col = 0; c->widths && col < c->columns; ++col) {
        // A width of 10 with a flag is masked to 10; at 8 pixels a character that gives 10 * 8 +
        // 12 = 92.
        int least = (c->widths[col] & kWidthMask) * charWidth + kCellPadding;
        int width = addresses[size_t(col)] ? std::max(least, longest[size_t(col)] + kCellPadding) : least;
        // Columns only grow here, so a refresh does not take back a width a person has made
        // larger.
        if (width > view_->columnWidth(col))
            view_->setColumnWidth(col, width);
    }
}

std::vector<int> ListWindowDock::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex &index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // Nothing selected, but a current row: that row stands for the selection.
    if (rows.empty() && view_->currentIndex().isValid())
        rows.push_back(view_->currentIndex().row());
    // Qt promises no order for the selected rows; sorted, copied lines come out as they are shown.
    std::sort(rows.begin(), rows.end());
    return rows;
}

sizevec_t ListWindowDock::selection() const {
    sizevec_t out;
    for (int row : selectedRows())
        out.push_back(shown_.sourceRow(row));
    return out;
}

void ListWindowDock::enter() {
    chooser_multi_t *c = model_.chooser();
    if (!c)
        return;
    sizevec_t selected = selection();
    chooser_base_t::cbres_t result = chooser_base_t::NOTHING_CHANGED;
    try {
        result = c->enter(&selected);
    } catch (...) {
        // A fault of the chooser must not unwind through Qt's event handling.
    }
    // After a fault result is still NOTHING_CHANGED, so no refresh follows.
    if (result != chooser_base_t::NOTHING_CHANGED)
        refresh();
}

QString ListWindowDock::rowsAsText(const std::vector<int> &rows, bool withHeader) const {
    QStringList lines;
    int columns = model_.columnCount();
    if (withHeader) {
        QStringList cells;
        for (int col = 0; col < columns; ++col)
            cells << tsvCell(model_.headerData(col, Qt::Horizontal, Qt::DisplayRole).toString());
        lines << cells.join('\t');
    }
    qstrvec_t cols;
    for (int row : rows) {
        // rows holds table rows, while the model wants the chooser's numbers.
        model_.fetch(shown_.sourceRow(row), cols);
        QStringList cells;
        for (const qstring &text : cols)
            cells << tsvCell(QString::fromUtf8(text.c_str(), int(text.size())));
        lines << cells.join('\t');
    }
    // The join sets breaks between lines only; the last line gets its own here, and no lines at
    // all give an empty text.
    return lines.isEmpty() ? QString() : lines.join('\n') + '\n';
}

QString ListWindowDock::allRowsAsText() const {
    // Rows of the table, so the filter and the sort order apply: with 3 of 100 rows shown, 3 are
    // written under the header.
    std::vector<int> rows(size_t(shown_.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    return rowsAsText(rows, true);
}

void ListWindowDock::copySelection() {
    std::vector<int> rows = selectedRows();
    // With no row to copy, the clipboard keeps what it has.
    if (!rows.empty())
        QApplication::clipboard()->setText(rowsAsText(rows, false));
    trace(QStringLiteral("copied %1 rows").arg(rows.size()));
}

void ListWindowDock::copyAll() {
    QApplication::clipboard()->setText(allRowsAsText());
    trace(QStringLiteral("copied %1 rows").arg(shown_.rowCount()));
}

void ListWindowDock::saveAsTsv() {
    std::optional<std::string> path =
        askFileDialog(this, true, "*.tsv", tr("Save as TSV").toStdString(), onTrace);
    // No path came back, so nothing is written.
    if (!path)
        return;
    // Not QSaveFile: on a full disk it can put an empty file in place of the old one.
    if (std::optional<std::string> failure = writeReplacing(*path, allRowsAsText().toStdString()))
        QMessageBox::warning(
            this, tr("Save as TSV"),
            tr("Cannot save %1: %2").arg(QString::fromStdString(*path), QString::fromStdString(*failure)));
}

void ListWindowDock::applyFilter() {
    // Called directly as well as by the timer, so a pending run is dropped; the comparison below
    // turns a repeated call into nothing.
    filterTimer_.stop();
    if (filter_->text() == shown_.filter())
        return;
    shown_.setFilter(filter_->text());
    trace(QStringLiteral("shows %1 rows").arg(shown_.rowCount()));
}

void ListWindowDock::clearFilter() {
    filter_->clear();
    // For a large list clear() has only started the timer, so the filter is applied here at once;
    // for a small one this call finds nothing left to do.
    applyFilter();
    view_->setFocus();
}

bool ListWindowDock::eventFilter(QObject *watched, QEvent *event) {
    // The chooser's count may change without a call to refresh(), so it is checked whenever the
    // rows are about to be painted. This paint is swallowed, as refresh() has just reset the model
    // under it.
    if (watched == view_->viewport() && event->type() == QEvent::Paint && model_.countChanged()) {
        refresh(); // the view paints again, with the rows the chooser has now
        return true;
    }
    return QDockWidget::eventFilter(watched, event);
}

void ListWindowDock::closeEvent(QCloseEvent *event) {
    event->accept();
    if (onClose && model_.chooser()) // a detached window is closed already
        onClose(*this);
}

} // namespace host
