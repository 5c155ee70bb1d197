/*
 * Turns the segments of a database into table rows of 16 bytes without storing the rows.
 * setDatabase() adds up in firstRow_ how many rows the segments take; line() searches that table
 * to turn a row into a segment and an offset and reads its bytes, and indexOf() goes the other
 * way. data() is asked for one cell and role at a time, so line() keeps the row it read last.
 */
#include "host/ui/hex_model.hpp"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <climits>

namespace host {

namespace {
const QColor kHighlight(0xff, 0xe8, 0x8c);
const QColor kAddressColour(0x60, 0x60, 0x60);
} // namespace

HexModel::HexModel(QObject *parent) : QAbstractTableModel(parent) {}

void HexModel::setDatabase(const Database *db) {
    beginResetModel();
    db_ = db;
    firstRow_.assign(1, 0);
    cached_.reset();
    cachedRow_ = -1;
    highlightStart_ = highlightEnd_ = 0;
    ea_t last = 0;
    size_t longestName = 0;
    for (size_t n = 0; db && n < db->segmentCount(); ++n) {
        const segment_t &s = db->segment(n).seg;
        longestName = std::max(longestName, db->segment(n).name.size());
        // Rounded up, so that a segment's short tail gets a row of its own: sizes 0x25 and 0x10
        // take 3 and 1 rows and give firstRow_ {0, 3, 4}.
        firstRow_.push_back(firstRow_.back() +
                            (uint64_t(s.end_ea - s.start_ea) + kLineBytes - 1) / kLineBytes);
        last = s.end_ea;
    }
    int digits = 1;
    // One digit for every four bits of the last address: an end of 0x140001000 gives 0x140000FFF,
    // nine digits.
    for (uint64_t v = last ? uint64_t(last - 1) : 0; v >>= 4;)
        ++digits;
    addressDigits_ = std::max(sizeof(ea_t) == 4 ? 8 : digits, 8);
    addressChars_ = int(longestName) + 1 + addressDigits_;
    endResetModel();
}

int HexModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(std::min<uint64_t>(firstRow_.back(), INT_MAX));
}

int HexModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kFirstCharColumn + kLineBytes;
}

// The pointer leads into the cache and holds until another row is read or the database is set.
const HexModel::Line *HexModel::line(int row) const {
    if (!db_ || row < 0 || row >= rowCount())
        return nullptr;
    if (row == cachedRow_)
        return &*cached_;
    // The last entry not above row is the segment's: with {0, 3, 4}, row 3 finds entry 1. An empty
    // segment shares its entry with the next one and is passed over.
    size_t segment =
        size_t(std::upper_bound(firstRow_.begin(), firstRow_.end(), uint64_t(row)) - firstRow_.begin()) - 1;
    const Segment &s = db_->segment(segment);
    uint64_t offset = (uint64_t(row) - firstRow_[segment]) * kLineBytes;
    Line l{segment, s.seg.start_ea + ea_t(offset), 0, 0, {}};
    l.size = int(std::min<uint64_t>(kLineBytes, uint64_t(s.seg.end_ea - s.seg.start_ea) - offset));
    // A segment of 0x30 bytes with 0x14 stored has 4 stored bytes on its second row and 0 on its
    // third, where the subtraction would wrap around.
    l.stored =
        int(s.bytes.stored() > offset ? std::min<uint64_t>(uint64_t(l.size), s.bytes.stored() - offset) : 0);
    s.bytes.read(offset, l.bytes, size_t(l.stored));
    cached_ = l;
    cachedRow_ = row;
    return &*cached_;
}

std::optional<ea_t> HexModel::addressOf(const QModelIndex &index) const {
    const Line *l = index.isValid() ? line(index.row()) : nullptr;
    if (!l || index.column() < kFirstByteColumn)
        return std::nullopt;
    // Byte and character columns give the same position: columns 4 and 20 are both byte 3.
    int at = (index.column() - kFirstByteColumn) % kLineBytes;
    return at < l->size ? std::optional<ea_t>(l->start + ea_t(at)) : std::nullopt;
}

QModelIndex HexModel::indexOf(ea_t ea) const {
    long segment = db_ ? db_->find(ea) : -1;
    if (segment < 0)
        return {};
    uint64_t offset = ea - db_->segment(size_t(segment)).seg.start_ea;
    uint64_t row = firstRow_[size_t(segment)] + offset / kLineBytes;
    return row < uint64_t(rowCount()) ? index(int(row), kFirstByteColumn + int(offset % kLineBytes))
                                      : QModelIndex();
}

void HexModel::setHighlight(ea_t start, ea_t end) {
    ea_t oldStart = highlightStart_, oldEnd = highlightEnd_;
    highlightStart_ = start;
    highlightEnd_ = end;
    // The old rows are repainted as well, or they would keep the colour.
    refreshRows(oldStart, oldEnd);
    refreshRows(start, end);
}

void HexModel::refreshRows(ea_t start, ea_t end) {
    if (start >= end)
        return;
    // end is exclusive and may lie past the segment, so the last byte is looked up instead.
    QModelIndex first = indexOf(start), last = indexOf(end - 1);
    if (first.isValid() && last.isValid())
        emit dataChanged(index(first.row(), 0), index(last.row(), columnCount() - 1), {Qt::BackgroundRole});
}

QVariant HexModel::data(const QModelIndex &index, int role) const {
    const Line *l = index.isValid() ? line(index.row()) : nullptr;
    if (!l)
        return {};
    if (index.column() == 0) {
        if (role == Qt::ForegroundRole)
            return QBrush(kAddressColour);
        if (role != Qt::DisplayRole)
            return {};
        return QString::fromStdString(db_->segment(l->segment).name) + ':' +
               QStringLiteral("%1").arg(qulonglong(l->start), addressDigits_, 16, QLatin1Char('0')).toUpper();
    }
    int at = (index.column() - kFirstByteColumn) % kLineBytes;
    if (at >= l->size)
        return {};
    ea_t ea = l->start + ea_t(at);
    if (role == Qt::BackgroundRole)
        return ea >= highlightStart_ && ea < highlightEnd_ ? QVariant(QBrush(kHighlight)) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    bool stored = at < l->stored;
    uint8_t b = l->bytes[at];
    if (index.column() < kFirstCharColumn)
        return stored ? QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper() : QStringLiteral("??");
    if (!stored)
        return QStringLiteral("?");
    return b >= 0x20 && b < 0x7f ? QString(QLatin1Char(char(b))) : QStringLiteral(".");
}

QVariant HexModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("Address");
    int at = (section - kFirstByteColumn) % kLineBytes;
    return section < kFirstCharColumn ? QStringLiteral("%1").arg(at, 0, 16).toUpper() : QString();
}

} // namespace host
