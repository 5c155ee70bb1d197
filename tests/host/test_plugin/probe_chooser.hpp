// A list window with one row per segment of the database.
#pragma once

#include "sdk/sdk.hpp"

namespace probe {

class ProbeChooser : public chooser_multi_t {
public:
    explicit ProbeChooser(int run);
    ~ProbeChooser() override;

    const void *get_obj_id(size_t *len) const override; // the title: one window per title
    size_t get_count() const override;
    void get_row(qstrvec_t *cols, int *icon, chooser_item_attrs_t *attrs, size_t n) const override;
    void closed() override;
    cbres_t enter(sizevec_t *sel) override;

private:
    int run_;
};

} // namespace probe
