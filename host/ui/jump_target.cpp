/*
 * Turns what a person typed into an address of the database, trying the readings in a fixed order:
 * the whole text as a name, then the part after the last colon within a named segment, then a
 * plain hexadecimal number. The first reading that applies decides; a failure writes its reason to
 * why, which must not be null.
 */
#include "host/ui/jump_target.hpp"

#include "host/ui/file_dialogs.hpp"

#include <QObject>

namespace host {

namespace {

// The first of several segments with the same name wins; the pointer leads into db.
const Segment *segmentNamed(const Database &db, const std::string &name) {
    for (size_t n = 0; n < db.segmentCount(); ++n)
        if (db.segment(n).name == name)
            return &db.segment(n);
    return nullptr;
}

QString hexText(uint64_t value) {
    return QString::fromStdString(hexAddress(value));
}

} // namespace

std::optional<ea_t> parseJumpTarget(const Database &db, const QString &text, QString *why) {
    QString target = text.trimmed();
    if (target.isEmpty()) {
        *why = QObject::tr("Type an address, SEGMENT:OFFSET or a name.");
        return std::nullopt;
    }
    // A name first: "add" or "f00" may be names as well as numbers.
    if (std::optional<ea_t> named = db.addressOfName(target.toStdString()))
        return named;
    int colon = target.lastIndexOf(':');
    if (colon >= 0) {
        std::string name = target.left(colon).toStdString();
        const Segment *segment = segmentNamed(db, name);
        if (!segment) {
            *why = QObject::tr("There is no segment \"%1\".").arg(target.left(colon));
            return std::nullopt;
        }
        std::optional<uint64_t> value = parseAddress(target.mid(colon + 1));
        if (!value) {
            *why = QObject::tr("\"%1\" is not a hexadecimal address or offset.").arg(target.mid(colon + 1));
            return std::nullopt;
        }
        const segment_t &s = segment->seg;
        // An address inside the segment goes before an offset. For a segment from 0x401000 to
        // 0x402000, 401010 is taken as it is and 10 becomes 0x401010.
        if (*value >= s.start_ea && *value < s.end_ea)
            return ea_t(*value);
        if (*value < s.end_ea - s.start_ea)
            return ea_t(s.start_ea + *value);
        *why =
            QObject::tr("%1 is neither an address nor an offset in %2 (%3 to %4).")
                .arg(hexText(*value), QString::fromStdString(name), hexText(s.start_ea), hexText(s.end_ea));
        return std::nullopt;
    }
    if (std::optional<uint64_t> value = parseAddress(target)) {
        // The range check comes first, as the cast would cut off the high bits of a larger value.
        if (*value <= uint64_t(ea_t(-1)) && db.segmentAt(ea_t(*value)))
            return ea_t(*value);
        *why = QObject::tr("%1 lies in no segment.").arg(hexText(*value));
        return std::nullopt;
    }
    *why = QObject::tr("No name, address or SEGMENT:OFFSET is \"%1\".").arg(target);
    return std::nullopt;
}

} // namespace host
