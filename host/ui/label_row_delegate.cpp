/*
 * Paints a label row as one text across several cells. Cells are painted separately, so each draws
 * its own background and then the same text at the same place, clipped to itself; side by side the
 * pieces form the whole. Rows without a label go to the base class.
 */
#include "host/ui/label_row_delegate.hpp"

#include "host/ui/listing_model.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

namespace host {

void LabelRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    QVariant label = index.data(ListingModel::LabelTextRole);
    auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (!label.isValid() || !view) {
        CutTextTooltip::paint(painter, option, index);
        return;
    }
    // Each cell draws its own background (the selection too), then its part of the one text that
    // starts in the item column.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // Cleared so that the style does not draw the text a second time, cut to this cell.
    cell.text.clear();
    QStyle *style = view->style() ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, view);

    QModelIndex first = index.sibling(index.row(), ListingModel::ItemColumn);
    QRect start = view->visualRect(first);
    int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // Runs to the viewport's right edge whatever cell is painted: an item column at 100 with
    // margin 3 in a viewport of 500 leaves 397 pixels.
    QRect text(start.left() + margin, option.rect.top(), view->viewport()->width() - start.left() - margin,
               option.rect.height());
    painter->save();
    painter->setClipRect(option.rect);
    QVariant colour = index.data(Qt::ForegroundRole);
    bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected                      ? option.palette.color(QPalette::HighlightedText)
                    : colour.canConvert<QBrush>() ? colour.value<QBrush>().color()
                                                  : option.palette.color(QPalette::Text));
    painter->setFont(option.font);
    // Cut to the full width, not the cell's, so that neighbouring cells agree on the text.
    QString shown = option.fontMetrics.elidedText(label.toString(), Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

} // namespace host
