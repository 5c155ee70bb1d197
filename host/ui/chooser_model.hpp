// A list window's rows, asked of its chooser when the view draws them.
#pragma once

#include "sdk/choosers.hpp"

#include <QAbstractTableModel>
#include <map>
#include <vector>

namespace host {

class ChooserModel : public QAbstractTableModel {
public:
    // Strict: the count is asked of the chooser only here and by refresh() (ListWindows::setStrict).
    explicit ChooserModel(chooser_multi_t *chooser, bool strict = false, QObject *parent = nullptr);

    chooser_multi_t *chooser() const { return chooser_; }
    // The chooser's rows may have changed: its count is asked again.
    void refresh();
    // The chooser's count is no longer the one the views were told.
    bool countChanged() const { return !strict_ && count_ != chooserCount(); }
    // The chooser is going away: the model shows nothing from now on.
    void detach();

    // Row n's texts straight from the chooser, not kept: for walks over every row. Each text
    // is the chooser's UTF-8; a fault of the chooser leaves what it filled in before.
    void fetch(size_t n, qstrvec_t &cols) const;
    // A column's CHCOL_ flags, 0 when the chooser gives none.
    int columnFormat(int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const std::vector<QString> &row(int n) const;
    int chooserCount() const;
    // The rows there are: the count last asked when strict, the chooser's own otherwise.
    size_t currentCount() const;

    chooser_multi_t *chooser_;
    bool strict_;
    int count_;                                        // the row count since the last reset
    mutable std::map<int, std::vector<QString>> rows_; // the rows on screen
};

} // namespace host
