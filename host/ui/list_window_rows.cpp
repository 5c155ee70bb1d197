/*
 * Translates row numbers between a view and its source model through a vector of source indexes,
 * and hands texts and headers through unchanged. A change of sort or source rebuilds everything in
 * arrange(), while a change of filter rebuilds only shown_ and leaves sorted_ for the next one.
 * With neither set, the vectors stay empty and row numbers pass straight through. Rebuilding
 * happens between beginResetModel() and endResetModel(), so a view doesn't read half-built rows.
 */
#include "host/ui/list_window_rows.hpp"

#include "host/ui/row_order.hpp"

#include <algorithm>
#include <climits>
#include <iterator>

namespace host {

ListWindowRows::ListWindowRows(ChooserModel &source, QObject *parent)
    : QAbstractTableModel(parent), source_(source) {
    connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // The order is rebuilt only after the source has finished its reset, since arrange() reads the
    // new rows, and before views are told to read again.
    connect(&source_, &QAbstractItemModel::modelReset, this, [this] {
        arrange();
        endResetModel();
    });
}

size_t ListWindowRows::sourceRow(int row) const {
    return identity() ? size_t(row) : shown_[size_t(row)];
}

int ListWindowRows::rowOf(size_t sourceRow) const {
    if (identity())
        return sourceRow < size_t(rowCount()) ? int(sourceRow) : -1;
    // The inverse of shown_ is built on the first question after a change; emptiness marks it as
    // stale, so code that changes shown_ must clear it. With five source rows and shown_ {4, 1} it
    // becomes {-1, 1, -1, -1, 0}.
    if (position_.empty() && !shown_.empty()) {
        position_.assign(size_t(source_.rowCount()), -1);
        for (size_t n = 0; n < shown_.size(); ++n)
            position_[shown_[n]] = int32_t(n);
    }
    return sourceRow < position_.size() ? position_[sourceRow] : -1;
}

void ListWindowRows::sort(int column, Qt::SortOrder order) {
    beginResetModel();
    // A column past the last falls back to -1, the unsorted state.
    sortColumn_ = column < source_.columnCount() ? column : -1;
    sortOrder_ = order;
    arrange();
    endResetModel();
}

void ListWindowRows::setFilter(const QString &text) {
    if (text == filter_)
        return;
    beginResetModel();
    // Rows without the old text cannot hold a text that contains it (but may have an address
    // that a new text names).
    bool narrower = !filter_.isEmpty() && text.toCaseFolded().contains(filter_.toCaseFolded()) &&
                    RowFilter(text).matchesOnlyText();
    // Set only after the comparison with the old text, and before identity() and applyFilter(),
    // which read the new one.
    filter_ = text;
    position_.clear();
    if (identity()) {
        shown_.clear();
        shown_.shrink_to_fit();
    } else if (narrower) {
        // Moved out first because applyFilter() clears shown_ before it reads the candidates.
        // Copying keeps their order, so the rows stay sorted.
        std::vector<uint32_t> before = std::move(shown_);
        applyFilter(&before);
    } else {
        applyFilter();
    }
    endResetModel();
}

void ListWindowRows::arrange() {
    sorted_.clear();
    sorted_.shrink_to_fit();
    shown_.clear();
    shown_.shrink_to_fit();
    position_.clear();
    if (identity())
        return;
    if (sortColumn_ >= 0) {
        size_t count = size_t(source_.rowCount());
        qstrvec_t cols;
        ColumnTexts texts;
        for (size_t n = 0; n < count; ++n) {
            source_.fetch(n, cols);
            texts.add(cols[size_t(sortColumn_)].c_str(), cols[size_t(sortColumn_)].size());
        }
        sorted_ = sortedRows(texts, sortOrder_ == Qt::DescendingOrder, source_.columnFormat(sortColumn_));
    }
    applyFilter();
}

void ListWindowRows::applyFilter(const std::vector<uint32_t> *from) {
    RowFilter filter(filter_);
    qstrvec_t cols;
    auto keep = [&](uint32_t n) {
        source_.fetch(n, cols);
        return filter.matches(cols);
    };
    shown_.clear();
    if (from) {
        std::copy_if(from->begin(), from->end(), std::back_inserter(shown_), keep);
    } else if (sortColumn_ >= 0) {
        if (filter.empty()) {
            shown_ = sorted_;
        } else {
            // The rows are read in the chooser's order, which it reads fastest, and then kept
            // in the sorted one.
            std::vector<bool> kept(sorted_.size());
            for (uint32_t n = 0; n < kept.size(); ++n)
                kept[n] = keep(n);
            // Walks the sorted order and picks the marked rows: sorted_ {2, 0, 1} with rows 0 and
            // 2 kept gives {2, 0}.
            std::copy_if(sorted_.begin(), sorted_.end(), std::back_inserter(shown_),
                         [&](uint32_t n) { return n < kept.size() && kept[n]; });
        }
    } else {
        for (uint32_t n = 0, count = uint32_t(source_.rowCount()); n < count; ++n)
            if (filter.empty() || keep(n))
                shown_.push_back(n);
    }
    shown_.shrink_to_fit();
}

int ListWindowRows::rowCount(const QModelIndex &parent) const {
    // The table is flat, so a valid parent has no children.
    if (parent.isValid())
        return 0;
    return identity() ? source_.rowCount() : int(std::min<size_t>(shown_.size(), INT_MAX));
}

int ListWindowRows::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : source_.columnCount();
}

QVariant ListWindowRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    return source_.data(source_.index(int(sourceRow(index.row())), index.column()), role);
}

QVariant ListWindowRows::headerData(int section, Qt::Orientation orientation, int role) const {
    return source_.headerData(section, orientation, role);
}

} // namespace host
