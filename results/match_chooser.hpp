// The match list window "{ YARA Matches }".
#pragma once

#include "sdk/sdk.hpp"

#include <map>
#include <memory>

// Segment start -> the segment's name when the last list was built. Created at load, destroyed
// at unload.
using SegmentNameCache = std::map<ea_t, qstring>;
extern std::unique_ptr<SegmentNameCache> segmentNameCache;

class MatchChooser : public chooser_multi_t {
public:
    MatchChooser();
    ~MatchChooser() override;
    const void *get_obj_id(size_t *len) const override;
    size_t get_count() const override;
    void get_row(qstrvec_t *cols, int *icon, chooser_item_attrs_t *attrs, size_t n) const override;
    void closed() override;
    cbres_t enter(sizevec_t *sel) override;

private:
    char rowFormat[16];
};
