/*
 * Lists a fixed set of references, taken over at construction, and builds the text of a row from
 * the database when get_row asks for it. Redrawing therefore picks up new names but not new
 * references.
 */
#include "host/ui/references_chooser.hpp"

#include "host/kernel/display_names.hpp"

#include <algorithm>

namespace host {

namespace {

constexpr size_t kInstructionBytes = 16; // more than any instruction has
const char *const kHeader[] = {"Address", "Function", "Instruction"};
const int kWidths[] = {CHCOL_EA | 20, 32, 48};

} // namespace

ReferencesChooser::ReferencesChooser(const Database &db, ea_t target, std::vector<Reference> refs)
    : chooser_multi_t(0, 3, kWidths, kHeader), db_(db), title_(titleFor(db, target)),
      id_("xrefs to " + hexAddress(target)), refs_(std::move(refs)), text_(db.arch(), &db) {
    // title points into title_, so changing title_ later means setting title again.
    title = title_.c_str();
}

std::string ReferencesChooser::titleFor(const Database &db, ea_t target) {
    return "xrefs to " + addressLabel(db, target);
}

// The id is made from the address, not the name, so it stays the same when the target is renamed.
const void *ReferencesChooser::get_obj_id(size_t *len) const {
    *len = id_.size();
    return id_.data();
}

void ReferencesChooser::get_row(qstrvec_t *out, int *, chooser_item_attrs_t *, size_t n) const {
    // out must already hold three columns; otherwise it is left as it was.
    if (n >= refs_.size() || out->size() < 3)
        return;
    ea_t from = ea_t(refs_[n].from);
    (*out)[0] = segmentAddress(db_, from).c_str();
    (*out)[1] = functionOffset(db_, from).c_str();
    (*out)[2] = instructionAt(from).c_str();
}

std::string ReferencesChooser::instructionAt(ea_t ea) const {
    // A reference from data has no instruction, so its third column stays empty.
    if (db_.itemClass(ea) != ItemClass::Code)
        return {};
    uint8_t bytes[kInstructionBytes] = {};
    // An item of 4 bytes reads 4; a longer one is cut at 16, the size of the buffer.
    size_t size = size_t(std::min<uint64_t>(db_.itemEnd(ea) - ea, kInstructionBytes));
    db_.read(bytes, size, ea);
    return text_.at(ea, bytes, size);
}

} // namespace host
