/*
 * Builds the address text from the database, keeps it whole in full_ and displays a shortened form
 * when it is long.
 */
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

void PositionLabel::show(const Database *db, ea_t ea) {
    constexpr int kShownChars = 100;
    full_ = textFor(db, ea);
    // A text of 101 characters shows its first 99 and an ellipsis; one of exactly 100 is shown
    // whole.
    setText(full_.size() > kShownChars ? full_.left(kShownChars - 1) + QChar(0x2026) : full_);
    setToolTip(full_.size() > kShownChars ? full_ : QString());
}

} // namespace host
