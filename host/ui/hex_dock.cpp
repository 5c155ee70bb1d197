/*
 * Shows the hex model in a table and keeps its current cell in step with the listing, in both
 * directions. showItem() brings a listing item here: it highlights the bytes and moves the current
 * cell, with following_ set so that the move is not reported back. A current cell changed in
 * another way reaches currentChanged(), which hands its address to onAddressPicked.
 */
#include "host/ui/hex_dock.hpp"

#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

namespace host {

namespace {
// A table that asks for the width of its columns: the dock's first size.
class HexTable : public QTableView {
public:
    QSize sizeHint() const override {
        // Frame on both sides, scroll bar and columns: with less, the last character columns would
        // start out of view.
        int width = frameWidth() * 2 + verticalScrollBar()->sizeHint().width();
        for (int col = 0; model() && col < model()->columnCount(); ++col)
            width += columnWidth(col);
        return {width, QTableView::sizeHint().height()};
    }
};
} // namespace

HexDock::HexDock(QWidget *parent) : QDockWidget(tr("Hex view"), parent), view_(new HexTable) {
    setObjectName(QStringLiteral("hex"));
    view_->setObjectName(QStringLiteral("hex bytes"));
    view_->setModel(&model_);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 2);
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setStretchLastSection(true);
    // Called once by hand, because the model has not been reset since the connection below was
    // made.
    setColumnWidths();
    // A reset of the model gives every column the default width again.
    connect(&model_, &QAbstractItemModel::modelReset, this, &HexDock::setColumnWidths);
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { currentChanged(current); });
    setWidget(view_);
}

void HexDock::setColumnWidths() {
    int charWidth = view_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // A cell's text keeps the style's margin on either side.
    int margin = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1);
    view_->horizontalHeader()->setMinimumSectionSize(charWidth + margin); // the style's minimum is wider
    // One character more than the longest address leaves a gap: 16 address characters at 8 pixels
    // give 17 * 8 = 136, plus the margin.
    view_->setColumnWidth(0, (model_.addressChars() + 1) * charWidth + margin);
    for (int n = 0; n < HexModel::kLineBytes; ++n) {
        view_->setColumnWidth(HexModel::kFirstByteColumn + n, 2 * charWidth + margin + 2);
        view_->setColumnWidth(HexModel::kFirstCharColumn + n, charWidth + margin);
    }
}

void HexDock::setDatabase(const Database *db) {
    model_.setDatabase(db);
}

void HexDock::showItem(ea_t start, ea_t end) {
    // Highlighted first, so that the early return below still moves the colour to the new item.
    model_.setHighlight(start, end);
    std::optional<ea_t> current = model_.addressOf(view_->currentIndex());
    if (current && *current >= start && *current < end)
        return; // a person is at a byte of this item
    QModelIndex at = model_.indexOf(start);
    if (!at.isValid())
        return;
    // The signal of setCurrentIndex() arrives before the call returns, so the flag has to be up
    // first and can drop right after.
    following_ = true;
    view_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    view_->scrollTo(at, QAbstractItemView::EnsureVisible);
    following_ = false;
}

void HexDock::currentChanged(const QModelIndex &current) {
    std::optional<ea_t> ea = model_.addressOf(current);
    if (!following_ && ea && onAddressPicked)
        onAddressPicked(*ea);
}

} // namespace host
