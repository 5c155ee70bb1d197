/*
 * Turns addresses into text for people, working from the database on each call. nameOf picks the
 * raw name, demangle makes it readable, and addressLabel falls back to segmentAddress when nameOf
 * returns nothing. functionOffset names the start of the function around an address and adds the
 * distance from it.
 */
#include "host/kernel/display_names.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace host {

namespace {

// digits is a minimum width: 0x1069 gives 00001069 with 8 and 1069 with 1.
std::string hexDigitsOf(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

struct FreeDemangled {
    void operator()(char *p) const { std::free(p); }
};

} // namespace

std::string demangle(const std::string &name) {
    // Itanium names only: anything else (a C symbol, an import) reads as it is.
    if (name.size() < 3 || name.compare(0, 2, "_Z") != 0)
        return name;
    int status = 0;
    // The run-time allocates the result with malloc, so it must go back through free, not delete.
    std::unique_ptr<char, FreeDemangled> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status));
    return status == 0 && out ? std::string(out.get()) : name;
}

std::string nameOf(const Database &db, ea_t ea) {
    if (const std::string *own = db.nameAt(ea))
        return *own;
    auto function = db.functions().find(ea);
    if (function == db.functions().end())
        return {};
    // A thunk without a name of its own borrows its import slot's; if the slot has none either, it
    // gets a sub_ name.
    if (function->second.importSlot != BADADDR)
        if (const std::string *import = db.nameAt(function->second.importSlot))
            return *import;
    return "sub_" + hexDigitsOf(ea, 1);
}

int addressDigits(const Database &db) {
    if (sizeof(ea_t) == 4 || !db.segmentCount())
        return 8;
    // end_ea is exclusive, hence the minus one. A last address of 0x140001FFF gives nine digits.
    uint64_t last = db.segment(db.segmentCount() - 1).seg.end_ea - 1;
    int digits = 1;
    while (last >>= 4)
        ++digits;
    return std::max(digits, 8);
}

std::string segmentAddress(const Database &db, ea_t ea) {
    const Segment *s = db.segmentAt(ea);
    if (!s)
        return hexAddress(ea);
    return s->name + ':' + hexDigitsOf(ea, addressDigits(db));
}

std::string addressLabel(const Database &db, ea_t ea) {
    std::string name = nameOf(db, ea);
    return name.empty() ? segmentAddress(db, ea) : demangle(name);
}

std::string functionOffset(const Database &db, ea_t ea) {
    const Function *f = db.functionAt(ea);
    if (!f)
        return {};
    std::string name = demangle(nameOf(db, f->start));
    return ea == f->start ? name : name + "+0x" + hexDigitsOf(ea - f->start, 1);
}

} // namespace host
