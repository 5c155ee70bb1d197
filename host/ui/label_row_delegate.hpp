// The listing's cells: a label row's name runs on from the item column over the columns to its
// right, so that a long name never narrows the instruction column or hides an instruction.
#pragma once

#include "host/ui/cut_text_tooltip.hpp"

namespace host {

class LabelRowDelegate : public CutTextTooltip {
public:
    using CutTextTooltip::CutTextTooltip;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace host
