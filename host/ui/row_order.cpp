/*
 * Sorting turns a column into 64-bit keys and radix-sorts those: it tries the number kinds first,
 * each of which must fit the whole column, and otherwise ranks the case-folded texts. The row
 * filter does its preparation once, in the constructor: a folded text, a skip table for ASCII and,
 * where the text reads as one, an address. Matching a row then only reads that state. Both halves
 * share the same address and hexadecimal parsers, so a filter and a sorted column agree on what an
 * address is.
 */
#include "host/ui/row_order.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace host {

namespace {

enum class ColumnKind { Address, Decimal, Hex, Text };

// ASCII lower case by table: std::tolower asks the locale for every character.
const std::array<char, 256> kLower = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[size_t(c)] = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return table;
}();

char lower(char c) {
    // The cast matters: where char is signed, a byte from 0x80 up would be a negative index.
    return kLower[(unsigned char)c];
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes 1 to 16 digits after an optional 0x, so the value cannot overflow 64 bits. "1F" gives 1,
// then 1 << 4 | 15 = 31. A bare "0x" keeps its prefix and fails at the x.
std::optional<uint64_t> hexValue(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 16)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        char l = lower(c);
        if (!isDigit(l) && (l < 'a' || l > 'f'))
            return std::nullopt;
        value = value << 4 | uint64_t(isDigit(l) ? l - '0' : l - 'a' + 10);
    }
    return value;
}

// "SEGMENT:HEX", the segment name without blanks (possibly empty).
std::optional<uint64_t> addressValue(std::string_view text) {
    // The last colon separates the number, so the segment name may hold colons itself: "a:b:10"
    // has the segment "a:b" and the value 0x10.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos ||
        text.substr(0, colon).find_first_of(" \t\n\r") != std::string_view::npos)
        return std::nullopt;
    return hexValue(text.substr(colon + 1));
}

// Signed decimals as unsigned values in the same order.
std::optional<uint64_t> decimalValue(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    // Eighteen digits stay below 2^63, so the sum below cannot overflow. A lone "-" is empty by
    // now and fails.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), isDigit))
        return std::nullopt;
    int64_t value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    // Flipping the top bit moves the negatives below the rest: -1 becomes 0x7FFFFFFFFFFFFFFF, 0
    // becomes 0x8000000000000000 and 1 the value after it.
    return uint64_t(negative ? -value : value) ^ (uint64_t(1) << 63);
}

std::optional<uint64_t> valueOf(ColumnKind kind, std::string_view text) {
    switch (kind) {
    case ColumnKind::Address:
        return addressValue(text);
    case ColumnKind::Decimal:
        return decimalValue(text);
    case ColumnKind::Hex:
        return hexValue(text);
    case ColumnKind::Text:
        break;
    }
    return std::nullopt;
}

struct Key {
    bool present;   // false for an empty text, which comes before every value
    uint64_t value; // the number, or the rank of the text among the column's distinct texts
    uint32_t row;
};

// The keys of a column whose every non-empty text is a value of kind, parsed once; none when a
// text is not, or every text is empty.
std::optional<std::vector<Key>> valueKeys(const ColumnTexts &texts, ColumnKind kind) {
    std::vector<Key> keys(texts.size());
    bool any = false;
    for (size_t n = 0; n < texts.size(); ++n) {
        std::string_view t = texts.at(n);
        if (t.empty()) {
            keys[n] = {false, 0, uint32_t(n)};
            continue;
        }
        // One text that does not parse rejects the kind for the whole column, so numbers and text
        // ranks never mix in one sort.
        std::optional<uint64_t> value = valueOf(kind, t);
        if (!value)
            return std::nullopt;
        keys[n] = {true, *value, uint32_t(n)};
        any = true;
    }
    return any ? std::optional<std::vector<Key>>(std::move(keys)) : std::nullopt;
}

ColumnTexts folded(const ColumnTexts &texts) {
    ColumnTexts out;
    std::string buffer;
    for (size_t n = 0; n < texts.size(); ++n) {
        std::string_view t = texts.at(n);
        // ASCII texts take the table and skip the two conversions through QString; other texts
        // need Unicode case folding, which may change their length.
        if (isAscii(t)) {
            buffer.assign(t.begin(), t.end());
            for (char &c : buffer)
                c = lower(c);
        } else {
            buffer = QString::fromUtf8(t.data(), int(t.size())).toCaseFolded().toStdString();
        }
        out.add(buffer.data(), buffer.size());
    }
    return out;
}

// Sorts the keys (given in row order), equal ones in row order: the empty texts first (last,
// descending), the values by a radix sort that skips the bytes they all share.
std::vector<uint32_t> orderBy(const std::vector<Key> &keys, bool descending) {
    struct Entry {
        uint64_t value;
        uint32_t row;
    };
    std::vector<Entry> values;
    std::vector<uint32_t> empty;
    values.reserve(keys.size());
    // Descending order sorts the complements upwards. Reversing an ascending result instead would
    // also reverse the rows with equal values.
    for (const Key &k : keys)
        if (k.present)
            values.push_back({descending ? ~k.value : k.value, k.row});
        else
            empty.push_back(k.row);
    uint64_t differ = 0; // the bits where some value differs from the first
    for (const Entry &e : values)
        differ |= e.value ^ values[0].value;
    std::vector<Entry> spare(values.size());
    for (unsigned shift = 0; shift < 64; shift += 8) {
        // Values from 0x401000 to 0x4010FF differ in the lowest byte only, so one pass of the
        // eight runs.
        if (((differ >> shift) & 0xff) == 0)
            continue;
        // Counts are stored one slot up, so that after the running sum next[d] is the number of
        // entries with a smaller digit, which is where the first entry with digit d goes. Digits
        // 2, 0, 2 give next[0] = 0 and next[2] = 1: the 0 goes to place 0 and the 2s to places 1
        // and 2.
        size_t next[257] = {};
        for (const Entry &e : values)
            ++next[((e.value >> shift) & 0xff) + 1];
        for (size_t digit = 1; digit < 257; ++digit)
            next[digit] += next[digit - 1];
        // Walking forwards keeps entries with the same digit in their present order. The passes
        // over higher bytes depend on this to preserve the work of the lower ones, and equal
        // values to stay in row order.
        for (const Entry &e : values)
            spare[next[(e.value >> shift) & 0xff]++] = e;
        values.swap(spare);
    }
    std::vector<uint32_t> rows;
    rows.reserve(keys.size());
    if (!descending)
        rows = std::move(empty);
    for (const Entry &e : values)
        rows.push_back(e.row);
    if (descending)
        rows.insert(rows.end(), empty.begin(), empty.end());
    return rows;
}

// Each row's rank among the distinct texts: a list often repeats a few texts many times, so
// the texts are compared once per distinct pair instead of once per pair of rows.
std::vector<Key> textRanks(const ColumnTexts &lowered) {
    // The views point into the buffer of lowered, which must not change while they are in use. The
    // returned keys hold numbers only, so they may outlive it.
    std::unordered_map<std::string_view, uint32_t> ids;
    std::vector<std::string_view> distinct;
    std::vector<uint32_t> idOf(lowered.size());
    for (size_t n = 0; n < lowered.size(); ++n) {
        auto [at, added] = ids.emplace(lowered.at(n), uint32_t(distinct.size()));
        if (added)
            distinct.push_back(lowered.at(n));
        idOf[n] = at->second;
    }
    std::vector<uint32_t> byText(distinct.size());
    for (uint32_t i = 0; i < byText.size(); ++i)
        byText[i] = i;
    // string_view compares bytes as unsigned, which for UTF-8 is the order of the code points.
    std::sort(byText.begin(), byText.end(),
              [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<uint32_t> rank(distinct.size());
    // Inverts the permutation: byText {2, 0, 1} says that text 2 comes first, so rank[2] = 0,
    // rank[0] = 1 and rank[1] = 2.
    for (uint32_t r = 0; r < byText.size(); ++r)
        rank[byText[r]] = r;
    std::vector<Key> keys(lowered.size());
    for (size_t n = 0; n < keys.size(); ++n)
        keys[n] = {true, rank[idOf[n]], uint32_t(n)};
    return keys;
}

} // namespace

void ColumnTexts::add(const char *text, size_t size) {
    pool_.append(text, size);
    // Only ends are stored, as each text starts where the previous one ends: "ab", "" and "c" give
    // 2, 2, 3. An empty text still counts as a row.
    ends_.push_back(pool_.size());
}

bool isAddressText(const std::string &text) {
    return addressValue(text).has_value();
}

std::vector<uint32_t> sortedRows(const ColumnTexts &texts, bool descending, int format) {
    // The first kind that fits wins, so Hex has to come before Decimal: "10" and "20" would pass
    // as either. An address needs a colon and cannot be taken for one of the others.
    std::vector<ColumnKind> candidates = {ColumnKind::Address, ColumnKind::Decimal};
    if ((format & CHCOL_FORMAT) == CHCOL_HEX)
        candidates.insert(candidates.begin(), ColumnKind::Hex);
    for (ColumnKind kind : candidates)
        if (std::optional<std::vector<Key>> keys = valueKeys(texts, kind))
            return orderBy(*keys, descending);
    return orderBy(textRanks(folded(texts)), descending);
}

std::vector<uint32_t> sortedRows(const std::vector<std::string> &texts, bool descending, int format) {
    ColumnTexts column;
    for (const std::string &t : texts)
        column.add(t.data(), t.size());
    return sortedRows(column, descending, format);
}

RowFilter::RowFilter(const QString &text) : text_(text.toCaseFolded()) {
    std::string utf8 = text.toStdString();
    isAscii_ = isAscii(utf8);
    if (isAscii_) {
        for (char c : utf8)
            ascii_ += lower(c);
        for (size_t &s : skip_)
            s = ascii_.size();
        // A later occurrence overwrites an earlier one, which leaves the smallest shift. The last
        // byte is left out, since its own shift would be 0 and the search would stand still.
        // "text" gives t 3, e 2, x 1 and every other byte 4.
        for (size_t i = 0; i + 1 < ascii_.size(); ++i)
            skip_[(unsigned char)ascii_[i]] = ascii_.size() - 1 - i;
    }
    // Blanks are trimmed for reading an address only; the text search still looks for them.
    std::string_view t = std::string_view(ascii_);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    size_t colon = t.rfind(':');
    // With a colon the whole text must be an address; without one, hexadecimal digits are enough,
    // so the word "add" also stands for the address 0xADD.
    if (isAscii_ && (colon == std::string_view::npos || addressValue(t))) {
        address_ = hexValue(colon == std::string_view::npos ? t : t.substr(colon + 1));
        if (colon != std::string_view::npos)
            segment_ = std::string(t.substr(0, colon));
    }
}

// ascii_ must not be empty, or length - 1 would wrap around; matches() returns earlier for an
// empty filter.
bool RowFilter::holdsAscii(const char *text, size_t size) const {
    size_t length = ascii_.size();
    for (size_t at = 0; at + length <= size;) {
        char last = lower(text[at + length - 1]);
        if (last == ascii_[length - 1]) {
            size_t i = 0;
            while (i + 1 < length && lower(text[at + i]) == ascii_[i])
                ++i;
            if (i + 1 >= length)
                return true;
        }
        // The byte under the end of the window decides the shift, whether or not it matched.
        // Looking for "text" in "a text", the first window ends on e and moves by 2, straight onto
        // the hit.
        at += skip_[(unsigned char)last];
    }
    return false;
}

// Call this only when address_ is set, as it is read without a test.
bool RowFilter::hasAddress(const qstrvec_t &cols) const {
    for (const qstring &c : cols) {
        std::string_view text(c.c_str(), c.size());
        std::optional<uint64_t> value = addressValue(text);
        if (!value || *value != *address_)
            continue;
        std::string_view segment = text.substr(0, text.rfind(':'));
        // segment_ is lower-case already, so only the row's side is folded. The sizes are compared
        // first because std::equal would otherwise read past the end of segment_.
        if (segment_.empty() ||
            (segment.size() == segment_.size() && std::equal(segment.begin(), segment.end(), segment_.begin(),
                                                             [](char a, char b) { return lower(a) == b; })))
            return true;
    }
    return false;
}

bool RowFilter::matches(const qstrvec_t &cols) const {
    if (text_.isEmpty())
        return true;
    // The value test finds rows the text search cannot: "0x1069" does not occur in
    // ".text:00001069".
    if (address_ && hasAddress(cols))
        return true;
    for (const qstring &c : cols) {
        // An ASCII filter can search the raw UTF-8 bytes, because every byte of a non-ASCII
        // character is 0x80 or above and never equals one of its own.
        if (isAscii_ ? holdsAscii(c.c_str(), c.size())
                     : QString::fromUtf8(c.c_str(), int(c.size())).toCaseFolded().contains(text_))
            return true;
    }
    return false;
}

} // namespace host
