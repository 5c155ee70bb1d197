/*
 * Fills a three-column list with the database's functions. The start addresses are copied into
 * starts_ when the list is built or refreshed, and row n stands for starts_[n]. The cells are
 * looked up in the database at each request, so a changed name needs no new copy, while an added
 * function waits for the next refresh.
 */
#include "host/ui/functions_chooser.hpp"

#include "host/kernel/display_names.hpp"

#include <cstdio>
#include <cstring>

namespace host {

namespace {

const char *const kHeader[] = {"Name", "Start", "Length"};
const int kWidths[] = {48, CHCOL_EA | 20, CHCOL_HEX | 10};
constexpr const char kId[] = "Functions";

} // namespace

FunctionsChooser::FunctionsChooser(const Database &db)
    : chooser_multi_t(0, 3, kWidths, kHeader, kTitle), db_(db) {
    takeFunctions();
}

void FunctionsChooser::takeFunctions() {
    starts_.clear();
    starts_.reserve(db_.functions().size());
    for (const auto &[start, f] : db_.functions())
        starts_.push_back(start);
}

const void *FunctionsChooser::get_obj_id(size_t *len) const {
    *len = std::strlen(kId);
    return kId;
}

chooser_base_t::cbres_t FunctionsChooser::refresh(sizevec_t *) {
    takeFunctions();
    return ALL_CHANGED;
}

void FunctionsChooser::get_row(qstrvec_t *out, int *, chooser_item_attrs_t *, size_t n) const {
    // A function can leave the database after the copy was taken, so it is looked up again; when
    // it is gone, the cells stay as they were.
    auto f = n < starts_.size() ? db_.functions().find(starts_[n]) : db_.functions().end();
    if (f == db_.functions().end() || out->size() < 3)
        return;
    char length[24];
    // A function from 0x401000 to 0x401024 shows 00000024.
    std::snprintf(length, sizeof length, "%08llX", static_cast<unsigned long long>(f->second.end - f->first));
    (*out)[0] = demangle(nameOf(db_, f->first)).c_str();
    (*out)[1] = segmentAddress(db_, f->first).c_str();
    (*out)[2] = length;
}

} // namespace host
