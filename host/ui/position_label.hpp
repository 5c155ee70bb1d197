// The status bar's place: the current address of the listing and where it lies in its function,
// ".text:00001069  main+0x9".
#pragma once

#include "host/kernel/database.hpp"

#include <QLabel>

namespace host {

class PositionLabel : public QLabel {
public:
    using QLabel::QLabel;

    // The text for ea in db (nothing when db is null).
    static QString textFor(const Database *db, ea_t ea);
    // Shows it cut to a status bar's width (a C++ name may be thousands of characters, and the
    // label must not widen the window), the whole text as its tooltip.
    void show(const Database *db, ea_t ea);
    const QString &fullText() const { return full_; }

private:
    QString full_;
};

} // namespace host
