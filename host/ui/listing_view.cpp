/*
 * Sets up the table for the listing and translates between rows and addresses for the rest of the
 * program. showAddress moves the current row, the selection model reports the change, and
 * currentRowChanged passes the address on through onAddressChanged. Rows are valid only until the
 * next rebuild, so places are carried across one as addresses.
 */
#include "host/ui/listing_view.hpp"

#include "host/ui/label_row_delegate.hpp"

#include <QFontDatabase>
#include <QHeaderView>
#include <iterator>

namespace host {

namespace {
// Characters per column; the comment column takes the rest.
constexpr int kColumnChars[] = {24, 30, 46};
} // namespace

ListingView::ListingView(QWidget *parent) : QTableView(parent) {
    setModel(&model_);
    setItemDelegate(new LabelRowDelegate(this)); // long names over the whole row, cut texts in full
    // Has to come before the row height and column widths, which are measured from this font.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // Every row is one line high, so the view never measures rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 2);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    int charWidth = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // With digits 8 pixels wide, the address column gets 24 * 8 = 192 pixels.
    for (int col = 0; col < int(std::size(kColumnChars)); ++col)
        setColumnWidth(col, kColumnChars[col] * charWidth);
    // The selection model was made by setModel above; setting another model later would replace it
    // and leave this connection on the old one.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { currentRowChanged(current); });
}

bool ListingView::showAddress(ea_t ea) {
    int row = model_.rowOf(ea);
    if (row < 0)
        return false;
    QModelIndex at = model_.index(row, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(at, QAbstractItemView::PositionAtCenter);
    return true;
}

std::optional<ea_t> ListingView::selectedAddress() const {
    QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? std::nullopt : model_.addressOf(rows.first().row());
}

void ListingView::rebuildInPlace() {
    // Both addresses are taken before the rebuild, whose reset drops the selection and whose new
    // labels or items shift the row numbers. On an empty view rowAt gives -1, for which addressOf
    // returns nothing.
    std::optional<ea_t> selected = selectedAddress();
    std::optional<ea_t> top = model_.addressOf(rowAt(0));
    model_.rebuild();
    if (top) {
        int row = model_.rowOf(*top);
        if (row >= 0)
            scrollTo(model_.index(row, 0), QAbstractItemView::PositionAtTop);
    }
    if (selected) {
        int row = model_.rowOf(*selected);
        // The reset left no current row, so this reports the address through onAddressChanged
        // again even when it is the same one.
        if (row >= 0)
            selectionModel()->setCurrentIndex(model_.index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                        QItemSelectionModel::Rows);
    }
}

void ListingView::currentRowChanged(const QModelIndex &current) {
    std::optional<ea_t> ea = current.isValid() ? model_.addressOf(current.row()) : std::nullopt;
    if (ea && onAddressChanged)
        onAddressChanged(*ea);
}

} // namespace host
