// The list window "xrefs to NAME": every reference to one address, with the address it comes
// from, the function that holds it and its instruction. Enter jumps to the reference.
#pragma once

#include "host/analysis/references.hpp"
#include "host/kernel/database.hpp"
#include "host/ui/instruction_text.hpp"
#include "sdk/choosers.hpp"

#include <string>
#include <vector>

namespace host {

class ReferencesChooser : public chooser_multi_t {
public:
    // refs: the references to target (Store::referencesTo). db must outlive the window, which the
    // session closes before its database goes.
    ReferencesChooser(const Database &db, ea_t target, std::vector<Reference> refs);

    // "xrefs to NAME", the name as a person reads it.
    static std::string titleFor(const Database &db, ea_t target);

    const void *get_obj_id(size_t *len) const override;
    size_t idaapi get_count() const override { return refs_.size(); }
    void idaapi get_row(qstrvec_t *out, int *out_icon, chooser_item_attrs_t *out_attrs,
                        size_t n) const override;
    ea_t idaapi get_ea(size_t n) const override { return n < refs_.size() ? ea_t(refs_[n].from) : BADADDR; }

private:
    std::string instructionAt(ea_t ea) const;

    const Database &db_;
    std::string title_;
    std::string id_;
    std::vector<Reference> refs_;
    mutable InstructionText text_;
};

} // namespace host
