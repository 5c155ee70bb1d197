// The bytes of every segment, 16 a line: the address, each byte in hex, each byte as a character
// ('.' for one that prints as none, '?' past the bytes the file holds). One item's bytes are
// highlighted.
#pragma once

#include "host/kernel/database.hpp"

#include <QAbstractTableModel>
#include <optional>
#include <vector>

namespace host {

class HexModel : public QAbstractTableModel {
public:
    static constexpr int kLineBytes = 16;
    static constexpr int kFirstByteColumn = 1;
    static constexpr int kFirstCharColumn = kFirstByteColumn + kLineBytes;

    explicit HexModel(QObject *parent = nullptr);

    void setDatabase(const Database *db);
    // The bytes [start, end) are highlighted.
    void setHighlight(ea_t start, ea_t end);

    // Characters of the longest address ("SEGMENT:ADDRESS") the first column shows.
    int addressChars() const { return addressChars_; }
    // The address a byte or character cell shows; nothing for the address column or past a segment.
    std::optional<ea_t> addressOf(const QModelIndex &index) const;
    // The byte cell of ea; invalid when no segment holds it.
    QModelIndex indexOf(ea_t ea) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Line {
        size_t segment;
        ea_t start;
        int size;   // bytes of the segment on this line
        int stored; // of them, those the file holds
        uint8_t bytes[kLineBytes];
    };
    const Line *line(int row) const;
    void refreshRows(ea_t start, ea_t end);

    const Database *db_ = nullptr;
    std::vector<uint64_t> firstRow_{0}; // of each segment, and the row count last
    int addressDigits_ = 8;
    int addressChars_ = 16;
    ea_t highlightStart_ = 0, highlightEnd_ = 0;
    mutable std::optional<Line> cached_; // the line last read
    mutable int cachedRow_ = -1;
};

} // namespace host
