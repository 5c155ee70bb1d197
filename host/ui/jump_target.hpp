// What "Jump to address" understands: a name of the database, SEGMENT:ADDRESS (the address as
// the listing shows it, or an offset from the segment's start), or a hexadecimal address.
#pragma once

#include "host/kernel/database.hpp"

#include <QString>
#include <optional>

namespace host {

// The address text names; nothing, with why saying what is wrong, when it names none.
std::optional<ea_t> parseJumpTarget(const Database &db, const QString &text, QString *why);

} // namespace host
