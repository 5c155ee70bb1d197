// The rows a list window shows: its chooser's rows, sorted by a column and narrowed by a filter.
// Without either it shows the chooser's rows as they are and asks nothing more of it; sorting
// and filtering read every row once and keep only the order of their indexes. A new filter
// narrows the sorted order kept from the last sort (or only the rows shown, when the new text
// contains the old one); it never sorts again.
#pragma once

#include "host/ui/chooser_model.hpp"

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

namespace host {

class ListWindowRows : public QAbstractTableModel {
public:
    explicit ListWindowRows(ChooserModel &source, QObject *parent = nullptr);

    // The chooser's own index of a shown row.
    size_t sourceRow(int row) const;
    // The shown row of one of the chooser's rows; -1 when the filter hides it.
    int rowOf(size_t sourceRow) const;

    // column < 0: the chooser's own order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    void setFilter(const QString &text);
    const QString &filter() const { return filter_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // Sorts and filters again from the chooser's present rows.
    void arrange();
    // Narrows the sorted order (or, when from is given, those of its rows) to the filter's rows.
    void applyFilter(const std::vector<uint32_t> *from = nullptr);
    bool identity() const { return sortColumn_ < 0 && filter_.isEmpty(); }

    ChooserModel &source_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QString filter_;
    std::vector<uint32_t> sorted_;          // chooser indexes in sorted order, when sorted
    std::vector<uint32_t> shown_;           // chooser indexes in shown order, unless identity()
    mutable std::vector<int32_t> position_; // shown row of each chooser index, built when asked
};

} // namespace host
