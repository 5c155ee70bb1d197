// How a list window orders and narrows its chooser's rows: pure functions over the row texts.
#pragma once

#include "sdk/choosers.hpp"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One column's texts (UTF-8) of every row, in one buffer: a million rows cost no million blocks.
class ColumnTexts {
public:
    void add(const char *text, size_t size);
    size_t size() const { return ends_.size(); }
    std::string_view at(size_t n) const {
        size_t start = n ? size_t(ends_[n - 1]) : 0;
        return std::string_view(pool_.data() + start, size_t(ends_[n]) - start);
    }

private:
    std::string pool_;
    std::vector<uint64_t> ends_;
};

// The row indexes 0 .. texts.size()-1 ordered by one column's texts. A column whose every
// non-empty text is an address ("SEGMENT:HEX"), a decimal number, or (with CHCOL_HEX in format)
// a hexadecimal number sorts by value, empty texts first; any other column sorts by text without
// regard to case. Rows with equal texts keep their order, in both directions.
std::vector<uint32_t> sortedRows(const ColumnTexts &texts, bool descending, int format = 0);
std::vector<uint32_t> sortedRows(const std::vector<std::string> &texts, bool descending, int format = 0);

// "SEGMENT:HEX" (the segment name without blanks, possibly empty), as list windows show addresses.
bool isAddressText(const std::string &text);

// Whether a row has the filter's text in any column, without regard to case. A filter that reads
// as an address ("1069", "0x1069", "00001069", ".text:00001069") also matches a row with an
// address of that value in some column (in that segment, when it names one), whatever the padding.
class RowFilter {
public:
    explicit RowFilter(const QString &text);
    RowFilter(const RowFilter &) = delete;
    RowFilter &operator=(const RowFilter &) = delete;
    bool empty() const { return text_.isEmpty(); }
    bool matches(const qstrvec_t &cols) const;
    // Whether it matches only rows that hold its text (not an address of a row that does not): a
    // row it matches then matches every filter whose text its own contains.
    bool matchesOnlyText() const { return !address_; }

private:
    // Whether text holds ascii_ without regard to case: Horspool's search, which skips ahead by
    // up to the text's length where it can, as most rows do not hold it.
    bool holdsAscii(const char *text, size_t size) const;
    bool hasAddress(const qstrvec_t &cols) const;

    QString text_;      // case-folded
    std::string ascii_; // lower-case, when the text is all ASCII: searched in the UTF-8 bytes
    bool isAscii_ = false;
    size_t skip_[256] = {}; // by the lower-case byte under the text's last one
    std::optional<uint64_t> address_;
    std::string segment_; // lower-case; empty: any
};

} // namespace host
