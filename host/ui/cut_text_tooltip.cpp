/*
 * Decides at hover time whether a table cell needs a tooltip. A tooltip text that differs from the
 * cell's text is shown at once; otherwise the text's width is measured against the cell.
 */
#include "host/ui/cut_text_tooltip.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

namespace host {

bool CutTextTooltip::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                               const QModelIndex &index) {
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString text = index.data(Qt::DisplayRole).toString();
    QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty() && own != text) {
        QToolTip::showText(event->globalPos(), own, view, option.rect);
        return true;
    }
    QStyle *style = view->style() ? view->style() : QApplication::style();
    // Item views pad text by the focus margin plus one pixel on both sides. With a margin of 2
    // that is 6, so a 95-pixel text in a 100-pixel cell counts as cut.
    int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    if (text.isEmpty() || option.fontMetrics.horizontalAdvance(text) + margins <= option.rect.width()) {
        QToolTip::hideText();
        event->ignore();
        return true; // the whole text is on screen
    }
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

} // namespace host
