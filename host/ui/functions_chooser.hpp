// The list window "Functions": every function of the analysis with its name (demangled), start
// and length. Enter jumps to the function.
#pragma once

#include "host/kernel/database.hpp"
#include "sdk/choosers.hpp"

#include <vector>

namespace host {

class FunctionsChooser : public chooser_multi_t {
public:
    // db must outlive the window, which the session closes before its database goes.
    explicit FunctionsChooser(const Database &db);

    static constexpr const char *kTitle = "Functions";

    const void *get_obj_id(size_t *len) const override;
    size_t idaapi get_count() const override { return starts_.size(); }
    void idaapi get_row(qstrvec_t *out, int *out_icon, chooser_item_attrs_t *out_attrs,
                        size_t n) const override;
    ea_t idaapi get_ea(size_t n) const override { return n < starts_.size() ? starts_[n] : BADADDR; }
    cbres_t idaapi refresh(sizevec_t *sel) override;

private:
    void takeFunctions();

    const Database &db_;
    std::vector<ea_t> starts_;
};

} // namespace host
