/*
 * Holds only the addresses of the hits and formats a row when it is asked for, reading the bytes
 * from the database at that moment.
 */
#include "host/ui/search_hits.hpp"

#include <algorithm>
#include <cstdio>

namespace host {

namespace {
constexpr size_t kShownBytes = 16;
// Each byte takes three characters, two digits and a blank, so 16 bytes need 48.
const int kWidths[] = {24, 3 * int(kShownBytes)};
const char *const kHeader[] = {"Address", "Bytes"};
} // namespace

SearchHits::SearchHits(std::string title, const Database &db, std::vector<ea_t> hits, size_t length)
    : chooser_multi_t(0, 2, kWidths, kHeader), title_(std::move(title)), db_(db), hits_(std::move(hits)),
      length_(std::min(length, kShownBytes)) {
    // The base class gets a pointer into title_, which must therefore stay unchanged.
    this->title = title_.c_str();
    // As many digits as the listing's addresses have.
    ea_t last = db.segmentCount() ? db.segment(db.segmentCount() - 1).seg.end_ea : 0;
    // Counts the hexadecimal digits of the last address: an end of 0x140001000 gives 0x140000FFF
    // and 9 digits, while 0x401000 gives 6, raised to 8 below.
    int digits = 1;
    for (uint64_t v = last ? uint64_t(last - 1) : 0; v >>= 4;)
        ++digits;
    digits_ = sizeof(ea_t) == 4 ? 8 : std::max(digits, 8);
}

void SearchHits::get_row(qstrvec_t *out, int *out_icon, chooser_item_attrs_t *, size_t n) const {
    *out_icon = -1;
    if (n >= hits_.size())
        return;
    ea_t ea = hits_[n];
    const Segment *s = db_.segmentAt(ea);
    (*out)[0].sprnt("%s:%0*llX", s ? s->name.c_str() : "", digits_, (unsigned long long)ea);
    std::string bytes;
    char pair[4];
    for (size_t i = 0; i < length_; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", db_.byte(ea + ea_t(i)));
        bytes += pair;
    }
    (*out)[1] = bytes.c_str();
}

} // namespace host
