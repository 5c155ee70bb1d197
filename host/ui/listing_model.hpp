// The listing: one row per item of every segment in address order, a name above the item it
// labels (demangled, the name as kept in its tooltip) and above each function's start, the end
// of a function after its last item's comments, built when the view asks.
#pragma once

#include "host/ui/instruction_text.hpp"
#include "host/ui/listing_index.hpp"

#include <QAbstractTableModel>
#include <memory>
#include <optional>

namespace host {

class ListingModel : public QAbstractTableModel {
public:
    enum Column { AddressColumn, BytesColumn, ItemColumn, CommentColumn, ColumnCount };
    // A label row's text, in every column from the item column on: it may take the whole width.
    static constexpr int LabelTextRole = Qt::UserRole + 1;

    explicit ListingModel(QObject *parent = nullptr);
    ~ListingModel() override;

    // Shows db (null: nothing); the model reads it on every call and never changes it.
    void setDatabase(const Database *db);
    // Item flags or comments changed.
    void rebuild();

    // The row that holds ea, -1 when none does.
    int rowOf(ea_t ea) const;
    std::optional<ea_t> addressOf(int row) const;
    // The address the row's instruction names (a call's target, a memory operand), if any.
    std::optional<ea_t> targetOf(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A name above its item: "name:" in the item column.
    QVariant labelData(const ListingRow &row, int column, int role) const;
    QString addressText(const ListingRow &row) const;
    QString bytesText(const ListingRow &row) const;
    QString itemText(const ListingRow &row) const;
    // The instruction of a code row that the bytes hold, or null.
    const InstructionText::Decoded *instructionOf(const ListingRow &row) const;
    QString labelText(const ListingRow &row) const;
    // "; end of NAME" on the last item of a function.
    QString functionEndText(const ListingRow &row) const;
    // "; text" for each comment, regular ones first, in address order; the colour tells a
    // repeatable one.
    QString commentText(const ListingRow &row, bool *repeatable) const;
    ea_t startOf(const ListingRow &row) const;

    const Database *db_ = nullptr;
    ListingIndex index_;
    std::unique_ptr<InstructionText> instructions_;
    int addressDigits_ = 8;
};

} // namespace host
