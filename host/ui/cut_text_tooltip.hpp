// An item delegate that shows a cell's whole text as a tooltip only when the cell cuts it, and a tooltip
// of the cell's own that says more than its text (what the text stands for) always.
#pragma once

#include <QStyledItemDelegate>

namespace host {

class CutTextTooltip : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

} // namespace host
