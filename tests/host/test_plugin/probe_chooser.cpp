/*
 * Shows the database's segments as a list and prints a "probe:" line when the list is entered,
 * closed or deleted; row count and cells are read from the segment table at each call, not stored.
 */
#include "tests/host/test_plugin/probe_chooser.hpp"

#include <cstring>

namespace probe {

namespace {
const int probeWidths[] = {12, 10 | CHCOL_HEX, 6};
const char *const probeHeaders[] = {"Address", "Name", "Run"};
} // namespace

ProbeChooser::ProbeChooser(int run)
    : chooser_multi_t(0, 3, probeWidths, probeHeaders, "Probe list"), run_(run) {}

ProbeChooser::~ProbeChooser() {
    msg("probe: chooser of run %d deleted\n", run_);
}

// The length excludes the terminating null, so the id is the bare characters of the title.
const void *ProbeChooser::get_obj_id(size_t *len) const {
    *len = std::strlen(title);
    return title;
}

size_t ProbeChooser::get_count() const {
    return size_t(get_segm_qty());
}

void ProbeChooser::get_row(qstrvec_t *cols, int *icon, chooser_item_attrs_t *, size_t n) const {
    segment_t *s = getnseg(int(n));
    (*cols)[0].sprnt("%llX", static_cast<unsigned long long>(s->start_ea));
    get_segm_name(&(*cols)[1], s);
    (*cols)[2].sprnt("%d", run_);
    *icon = -1;
}

void ProbeChooser::closed() {
    msg("probe: chooser of run %d closed\n", run_);
}

chooser_base_t::cbres_t ProbeChooser::enter(sizevec_t *sel) {
    qstring rows;
    for (size_t i = 0; i < sel->size(); ++i)
        rows.cat_sprnt("%s%zu", i ? "," : "", (*sel)[i]);
    msg("probe: enter %s\n", rows.c_str());
    // An empty selection or a first row past the current count jumps nowhere; otherwise a segment
    // at 0x1000 gives 0x1001.
    if (!sel->empty() && (*sel)[0] < get_count())
        jumpto(getnseg(int((*sel)[0]))->start_ea + 1);
    return NOTHING_CHANGED;
}

} // namespace probe
