#include "host/ui/position_label.hpp"

#include "host/kernel/display_names.hpp"

namespace host {

QString PositionLabel::textFor(const Database *db, ea_t ea) {
    if (!db)
        return {};
    QString text = QString::fromStdString(segmentAddress(*db, ea));
    std::string function = functionOffset(*db, ea);
    if (!function.empty())
        text += QStringLiteral("  ") + QString::fromStdString(function);
    return text;
}

} // namespace host
