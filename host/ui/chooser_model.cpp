/*
 * Lets Qt views show a chooser's rows as a table. A cell request goes from data() to row(), which
 * answers from a small cache or has fetch() ask the chooser and turns the UTF-8 texts into
 * QStrings. The row count told to the views is stored and changes inside a model reset, so added
 * or removed rows show after refresh(). After detach() the model has no rows or columns.
 */
#include "host/ui/chooser_model.hpp"

#include <algorithm>
#include <climits>

namespace host {

namespace {
constexpr size_t kCachedRows = 512;
}

ChooserModel::ChooserModel(chooser_multi_t *chooser, bool strict, QObject *parent)
    : QAbstractTableModel(parent), chooser_(chooser), strict_(strict), count_(chooserCount()) {}

void ChooserModel::refresh() {
    beginResetModel();
    rows_.clear();
    count_ = chooserCount();
    endResetModel();
}

void ChooserModel::detach() {
    beginResetModel();
    chooser_ = nullptr;
    rows_.clear();
    count_ = 0;
    endResetModel();
}

// Qt counts rows in int, so a larger count is cut to INT_MAX instead of wrapping to a negative
// number.
int ChooserModel::chooserCount() const {
    return chooser_ ? int(std::min<size_t>(chooser_->get_count(), INT_MAX)) : 0;
}

// When not strict, this can be below the count the views still hold: with 10 rows told and 7 left,
// rows 7 to 9 come back blank and never reach get_row().
size_t ChooserModel::currentCount() const {
    if (!chooser_)
        return 0;
    return strict_ ? size_t(count_) : chooser_->get_count();
}

int ChooserModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count_;
}

int ChooserModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() || !chooser_ ? 0 : std::max(chooser_->columns, 0);
}

QVariant ChooserModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!chooser_ || orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= chooser_->columns || !chooser_->header || !chooser_->header[section])
        return {};
    return QString::fromUtf8(chooser_->header[section]);
}

QVariant ChooserModel::data(const QModelIndex &index, int role) const {
    if (!chooser_ || !index.isValid() || size_t(index.row()) >= currentCount())
        return {};
    const std::vector<QString> &r = row(index.row());
    size_t col = size_t(index.column());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return col < r.size() ? r[col] : QString();
    return {};
}

void ChooserModel::fetch(size_t n, qstrvec_t &cols) const {
    size_t columns = chooser_ ? size_t(std::max(chooser_->columns, 0)) : 0;
    cols.resize(columns);
    for (qstring &c : cols)
        c.clear();
    if (!chooser_ || n >= currentCount())
        return; // rows read while the view still counts rows the chooser no longer has
    int icon = -1;
    chooser_item_attrs_t attrs;
    try {
        chooser_->get_row(&cols, &icon, &attrs, n);
    } catch (...) {
        // The chooser's fault: the row shows what it filled in before.
    }
    // get_row() holds the vector by pointer and could resize it; callers still get one text per
    // column.
    cols.resize(columns);
}

int ChooserModel::columnFormat(int column) const {
    if (!chooser_ || !chooser_->widths || column < 0 || column >= chooser_->columns)
        return 0;
    return chooser_->widths[column] & CHCOL_FORMAT;
}

// The reference holds until the cache is emptied, which a later miss does once 512 rows are kept,
// so use it before asking for another row.
const std::vector<QString> &ChooserModel::row(int n) const {
    auto found = rows_.find(n);
    if (found != rows_.end())
        return found->second;
    if (rows_.size() >= kCachedRows)
        rows_.clear();
    qstrvec_t cols;
    fetch(size_t(n), cols);
    std::vector<QString> r;
    for (const qstring &c : cols)
        r.push_back(QString::fromUtf8(c.c_str(), int(c.size())));
    return rows_.emplace(n, std::move(r)).first->second;
}

} // namespace host
