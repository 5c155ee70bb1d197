/*
 * Answers a view's questions about the listing one cell at a time, reading the database at each
 * call. A call to data looks its row up in the index, hands a label row to labelData and otherwise
 * goes to the text builder of the column asked for. Code rows pass through instructionOf, which
 * gives the row's bytes to the InstructionText decoder. The row index and the decoder's texts are
 * kept between calls, so rebuild has to follow a change of items, names or comments before rows
 * are asked for again.
 */
#include "host/ui/listing_model.hpp"

#include "host/kernel/display_names.hpp"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <climits>
#include <string_view>

namespace host {

namespace {

constexpr uint64_t kShownBytes = 16; // longer items end their bytes with "..."
constexpr size_t kRowBytes = 32;     // read for a row: more than any instruction has

const QColor kCodeColour(0x1f, 0x3a, 0x7a);
const QColor kDataColour(0x2e, 0x6b, 0x2e);
const QColor kUnexploredColour(0x80, 0x80, 0x80);
const QColor kCommentColour(0x4d, 0x6a, 0x80);
const QColor kRepeatableColour(0x8a, 0x2b, 0x8a);
const QColor kNameColour(0x00, 0x00, 0xa0);

// Pads on the left up to `digits` and does not cut longer values: hex(0x1f, 4) is 001F,
// hex(0x12345, 4) is 12345. Callers add the 'h' suffix afterwards, so toUpper does not touch it.
QString hex(uint64_t value, int digits) {
    return QStringLiteral("%1").arg(qulonglong(value), digits, 16, QLatin1Char('0')).toUpper();
}

// A line break inside a comment would not fit a row that is one line high, so it shows as an arrow
// with a space on either side.
QString oneLine(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size())).replace('\n', QStringLiteral(" \u21b5 "));
}

// The first bytes of a row, read through the database; those from `stored` on are not in the file.
struct RowBytes {
    // Filled only up to the smaller of the row's size and kRowBytes; the rest is uninitialised, so
    // readers must stop at the row's size.
    uint8_t bytes[kRowBytes];
    size_t stored;
};

RowBytes rowBytes(const Database &db, const ListingRow &row) {
    const SegmentBytes &s = db.segment(row.segment).bytes;
    RowBytes out;
    size_t read = size_t(std::min<uint64_t>(row.size, kRowBytes));
    s.read(row.offset, out.bytes, read);
    // With 0x200 stored bytes, a 16-byte row at offset 0x1F8 gives 8 and one at 0x200 gives 0. The
    // comparison comes first because the unsigned subtraction would wrap for rows beyond the
    // stored part.
    out.stored = s.stored() > row.offset ? size_t(std::min<uint64_t>(read, s.stored() - row.offset)) : 0;
    return out;
}

} // namespace

ListingModel::ListingModel(QObject *parent) : QAbstractTableModel(parent) {}

ListingModel::~ListingModel() = default;

void ListingModel::setDatabase(const Database *db) {
    // A reset voids the row numbers and the selection in attached views; whoever wants to keep a
    // place has to keep addresses, as ListingView::rebuildInPlace does.
    beginResetModel();
    db_ = db;
    index_ = db ? ListingIndex(*db) : ListingIndex();
    instructions_ = db ? std::make_unique<InstructionText>(db->arch(), db) : nullptr;
    addressDigits_ = db ? addressDigits(*db) : 8;
    endResetModel();
}

void ListingModel::rebuild() {
    beginResetModel();
    index_ = db_ ? ListingIndex(*db_) : ListingIndex();
    // Names may have changed: instruction texts are made again.
    if (instructions_)
        instructions_->clear();
    endResetModel();
}

int ListingModel::rowOf(ea_t ea) const {
    std::optional<uint64_t> row = index_.rowOf(ea);
    // rowCount stops at INT_MAX, which makes INT_MAX - 1 the last row a view can have; anything
    // further counts as not found.
    return row && *row < uint64_t(INT_MAX) ? int(*row) : -1;
}

// A label row gives the address it names, so passing the result to rowOf leads to the item row
// below the label.
std::optional<ea_t> ListingModel::addressOf(int row) const {
    std::optional<ListingRow> r = row >= 0 ? index_.row(uint64_t(row)) : std::nullopt;
    return r ? std::optional<ea_t>(startOf(*r)) : std::nullopt;
}

std::optional<ea_t> ListingModel::targetOf(int row) const {
    std::optional<ListingRow> r = db_ && row >= 0 ? index_.row(uint64_t(row)) : std::nullopt;
    const InstructionText::Decoded *insn = r && !r->label ? instructionOf(*r) : nullptr;
    return insn && insn->target ? std::optional<ea_t>(ea_t(*insn->target)) : std::nullopt;
}

int ListingModel::rowCount(const QModelIndex &parent) const {
    // A view counts rows in an int: the listing ends there.
    return parent.isValid() ? 0 : int(std::min<uint64_t>(index_.rowCount(), INT_MAX));
}

int ListingModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ListingModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char *const titles[] = {"Address", "Bytes", "Instruction / data", "Comment"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(titles[section]);
}

QVariant ListingModel::data(const QModelIndex &index, int role) const {
    // Roles without an answer leave before the index lookup, as a view asks for many roles per
    // cell.
    if (!db_ || !index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::ForegroundRole && role != Qt::ToolTipRole &&
         role != LabelTextRole))
        return {};
    std::optional<ListingRow> row = index_.row(uint64_t(index.row()));
    if (!row)
        return {};
    if (row->label)
        return labelData(*row, index.column(), role);
    // Item rows answer the label role with nothing, so a valid value for it marks a label row.
    if (role == LabelTextRole)
        return {};
    bool repeatable = false;
    switch (index.column()) {
    case AddressColumn:
        return role == Qt::DisplayRole ? QVariant(addressText(*row)) : QVariant();
    case BytesColumn:
        return role == Qt::DisplayRole ? QVariant(bytesText(*row)) : QVariant();
    case ItemColumn:
        if (role == Qt::ToolTipRole) {
            // The tooltip exists only when the decoder kept a mangled name: the shown text, then
            // that name on a second line.
            const InstructionText::Decoded *insn = instructionOf(*row);
            return insn && !insn->mangled.empty()
                       ? QVariant(itemText(*row) + '\n' + QString::fromStdString(insn->mangled))
                       : QVariant();
        }
        if (role == Qt::ForegroundRole)
            return QBrush(row->kind == ItemClass::Code   ? kCodeColour
                          : row->kind == ItemClass::Data ? kDataColour
                                                         : kUnexploredColour);
        return role == Qt::DisplayRole ? QVariant(itemText(*row)) : QVariant();
    case CommentColumn: {
        if (role == Qt::ToolTipRole)
            return {};
        // The text is built for the colour role too, since commentText is what sets `repeatable`.
        // One repeatable comment colours the whole cell.
        QString text = commentText(*row, &repeatable);
        QString end = functionEndText(*row);
        if (!end.isEmpty())
            text = text.isEmpty() ? end : text + QStringLiteral("   ") + end;
        if (role == Qt::ForegroundRole)
            return QBrush(repeatable ? kRepeatableColour : kCommentColour);
        return text;
    }
    default:
        return {};
    }
}

QVariant ListingModel::labelData(const ListingRow &row, int column, int role) const {
    if (column == AddressColumn && role == Qt::DisplayRole)
        return addressText(row);
    // Label rows leave the bytes column empty, and the address column has only its text.
    if (column < ItemColumn)
        return {};
    switch (role) {
    case LabelTextRole:
        return labelText(row);
    case Qt::DisplayRole:
        return column == ItemColumn ? QVariant(labelText(row)) : QVariant();
    case Qt::ForegroundRole:
        return QBrush(kNameColour);
    case Qt::ToolTipRole: {
        // The name as kept, which Jump to address takes, when the label shows it demangled.
        std::string name = nameOf(*db_, startOf(row));
        QString kept = QString::fromStdString(name);
        // For a name such as main the label is "main:", equal to the kept name plus a colon, so
        // there is no tooltip; it appears only when demangling changed the text.
        return kept + ':' != labelText(row) ? QVariant(kept) : QVariant();
    }
    default:
        return {};
    }
}

QString ListingModel::labelText(const ListingRow &row) const {
    std::string name = nameOf(*db_, startOf(row));
    // An unnamed address gives an empty text, not a lone colon.
    return name.empty() ? QString() : QString::fromStdString(demangle(name)) + ':';
}

QString ListingModel::functionEndText(const ListingRow &row) const {
    if (row.label || row.kind != ItemClass::Code)
        return {};
    ea_t end = startOf(row) + ea_t(row.size);
    const Function *f = db_->functionAt(startOf(row));
    // A function's end is the address after its last byte: a one-byte item at 0x401010 closes a
    // function whose end is 0x401011. An item that stops short of the end or runs past it gets no
    // mark.
    if (!f || f->end != end)
        return {};
    return QStringLiteral("; end of ") + QString::fromStdString(demangle(nameOf(*db_, f->start)));
}

const InstructionText::Decoded *ListingModel::instructionOf(const ListingRow &row) const {
    if (row.kind != ItemClass::Code)
        return nullptr;
    RowBytes b = rowBytes(*db_, row);
    // `stored` is at most kRowBytes, so this turns away rows longer than the buffer as well as
    // rows partly outside the file, and decode gets no uninitialised byte. itemText then falls
    // back to plain bytes.
    if (row.size > b.stored)
        return nullptr;
    const InstructionText::Decoded &insn = instructions_->decode(startOf(row), b.bytes, size_t(row.size));
    return insn.text.empty() ? nullptr : &insn;
}

ea_t ListingModel::startOf(const ListingRow &row) const {
    return db_->segment(row.segment).seg.start_ea + ea_t(row.offset);
}

QString ListingModel::addressText(const ListingRow &row) const {
    // Segment .text, address 0x401000 and 8 digits give .text:00401000.
    return QString::fromStdString(db_->segment(row.segment).name) + ':' + hex(startOf(row), addressDigits_);
}

QString ListingModel::bytesText(const ListingRow &row) const {
    RowBytes b = rowBytes(*db_, row);
    QString text;
    // A 20-byte row shows its first 16 bytes and then " ...". kShownBytes must not exceed
    // kRowBytes, or the loop would leave the buffer.
    uint64_t shown = std::min(row.size, kShownBytes);
    for (size_t i = 0; i < shown; ++i) {
        if (i)
            text += ' ';
        text += i < b.stored ? hex(b.bytes[i], 2) : QStringLiteral("??"); // not in the file
    }
    if (row.size > shown)
        text += QStringLiteral(" ...");
    return text;
}

QString ListingModel::itemText(const ListingRow &row) const {
    if (const InstructionText::Decoded *insn = instructionOf(row))
        return QString::fromStdString(insn->text);
    // Data, unexplored bytes and code that did not decode end up here. Three bytes of which the
    // last is not in the file read as "db 01h, A0h, ?".
    RowBytes b = rowBytes(*db_, row);
    QString text = QStringLiteral("db ");
    uint64_t shown = std::min(row.size, kShownBytes);
    for (size_t i = 0; i < shown; ++i) {
        if (i)
            text += QStringLiteral(", ");
        text += i < b.stored ? hex(b.bytes[i], 2) + 'h' : QStringLiteral("?");
    }
    if (row.size > shown)
        text += QStringLiteral(", ...");
    return text;
}

QString ListingModel::commentText(const ListingRow &row, bool *repeatable) const {
    ea_t start = startOf(row);
    // The last address is inclusive, so an item at the very top of the address space does not wrap
    // to 0. It needs a size of at least 1: a label's 0 would put the last address before the
    // start.
    ea_t last = start + ea_t(row.size - 1);
    QStringList parts;
    for (bool rpt : {false, true}) {
        const CommentMap &comments = db_->comments(rpt);
        // Starting at the first comment not below the row's start and going on to its last byte
        // also finds comments placed inside an item.
        for (auto it = comments.lower_bound(start); it != comments.end() && it->ea <= last; ++it) {
            parts << QStringLiteral("; ") + oneLine(it->text);
            *repeatable = *repeatable || rpt;
        }
    }
    return parts.join(QStringLiteral("   "));
}

} // namespace host
