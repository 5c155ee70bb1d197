#include "host/ui/row_order.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <optional>

namespace host {

namespace {

enum class ColumnKind { Address, Decimal, Hex, Text };

bool isAscii(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
}

std::optional<uint64_t> hexValue(const char *from, const char *to) {
    if (to - from > 2 && from[0] == '0' && (from[1] == 'x' || from[1] == 'X'))
        from += 2;
    if (from == to || to - from > 16)
        return std::nullopt;
    uint64_t value = 0;
    for (const char *p = from; p != to; ++p) {
        if (!std::isxdigit((unsigned char)*p))
            return std::nullopt;
        value = value << 4 | uint64_t(std::isdigit((unsigned char)*p) ? *p - '0' : (*p | 0x20) - 'a' + 10);
    }
    return value;
}

// "SEGMENT:HEX", the segment name without blanks (possibly empty).
std::optional<uint64_t> addressValue(const std::string &text) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || std::any_of(text.begin(), text.begin() + long(colon),
                                                  [](char c) { return std::isspace((unsigned char)c); }))
        return std::nullopt;
    return hexValue(text.data() + colon + 1, text.data() + text.size());
}

// Signed decimals as unsigned values in the same order.
std::optional<uint64_t> decimalValue(const std::string &text) {
    bool negative = !text.empty() && text[0] == '-';
    size_t start = negative ? 1 : 0;
    if (text.size() == start || text.size() - start > 18 ||
        !std::all_of(text.begin() + long(start), text.end(),
                     [](char c) { return std::isdigit((unsigned char)c); }))
        return std::nullopt;
    int64_t value = std::stoll(text.substr(start));
    return uint64_t(negative ? -value : value) ^ (uint64_t(1) << 63);
}

std::optional<uint64_t> valueOf(ColumnKind kind, const std::string &text) {
    switch (kind) {
    case ColumnKind::Address:
        return addressValue(text);
    case ColumnKind::Decimal:
        return decimalValue(text);
    case ColumnKind::Hex:
        return hexValue(text.data(), text.data() + text.size());
    case ColumnKind::Text:
        break;
    }
    return std::nullopt;
}

ColumnKind kindOf(const std::vector<std::string> &texts, int format) {
    std::vector<ColumnKind> candidates = {ColumnKind::Address, ColumnKind::Decimal};
    if ((format & CHCOL_FORMAT) == CHCOL_HEX)
        candidates.insert(candidates.begin(), ColumnKind::Hex);
    for (ColumnKind kind : candidates) {
        bool all = true, any = false;
        for (const std::string &t : texts) {
            if (t.empty())
                continue;
            any = true;
            if (!valueOf(kind, t)) {
                all = false;
                break;
            }
        }
        if (all && any)
            return kind;
    }
    return ColumnKind::Text;
}

std::string folded(std::string text) {
    if (isAscii(text)) {
        for (char &c : text)
            c = char(std::tolower((unsigned char)c));
        return text;
    }
    return QString::fromUtf8(text.data(), int(text.size())).toCaseFolded().toStdString();
}

template <typename Key> std::vector<uint32_t> orderBy(const std::vector<Key> &keys, bool descending) {
    std::vector<uint32_t> rows(keys.size());
    std::iota(rows.begin(), rows.end(), 0u);
    if (descending)
        std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return keys[b] < keys[a]; });
    else
        std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return rows;
}

} // namespace

bool isAddressText(const std::string &text) {
    return addressValue(text).has_value();
}

std::vector<uint32_t> sortedRows(std::vector<std::string> texts, bool descending, int format) {
    ColumnKind kind = kindOf(texts, format);
    if (kind == ColumnKind::Text) {
        for (std::string &t : texts)
            t = folded(std::move(t));
        return orderBy(texts, descending);
    }
    // Empty texts before every value.
    std::vector<std::pair<bool, uint64_t>> values(texts.size());
    for (size_t n = 0; n < texts.size(); ++n)
        if (!texts[n].empty())
            values[n] = {true, *valueOf(kind, texts[n])};
    texts.clear();
    texts.shrink_to_fit();
    return orderBy(values, descending);
}

RowFilter::RowFilter(const QString &text) : text_(text.toCaseFolded()) {
    std::string utf8 = text.toStdString();
    isAscii_ = isAscii(utf8);
    if (isAscii_)
        ascii_ = folded(utf8);
}

bool RowFilter::matches(const qstrvec_t &cols) const {
    if (text_.isEmpty())
        return true;
    auto sameLetter = [](char a, char b) { return std::tolower((unsigned char)a) == b; };
    for (const qstring &c : cols) {
        if (isAscii_) {
            if (std::search(c.begin(), c.end(), ascii_.begin(), ascii_.end(), sameLetter) != c.end())
                return true;
        } else if (QString::fromUtf8(c.c_str(), int(c.size())).toCaseFolded().contains(text_)) {
            return true;
        }
    }
    return false;
}

} // namespace host
