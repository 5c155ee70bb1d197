// The list window of every hit of a search: each hit's address and the bytes found there.
// Enter or a double-click jumps to the hit (the host's default for a row with an address).
#pragma once

#include "host/kernel/database.hpp"
#include "sdk/choosers.hpp"

#include <string>
#include <vector>

namespace host {

class SearchHits : public chooser_multi_t {
public:
    // db outlives the window: the host closes its list windows before a database.
    SearchHits(std::string title, const Database &db, std::vector<ea_t> hits, size_t length);

    size_t idaapi get_count() const override { return hits_.size(); }
    void idaapi get_row(qstrvec_t *out, int *out_icon, chooser_item_attrs_t *out_attrs,
                        size_t n) const override;
    ea_t idaapi get_ea(size_t n) const override { return n < hits_.size() ? hits_[n] : BADADDR; }

private:
    std::string title_;
    const Database &db_;
    std::vector<ea_t> hits_;
    size_t length_; // bytes shown per hit
    int digits_ = 8;
};

} // namespace host
