// How addresses read to a person: the database's name for them (a symbol, a name given, a thunk's
// import, "sub_..." for a function without one), C++ names demangled, and SEGMENT:ADDRESS for the
// rest. Names are read from the database at each call, so a renamed address shows its new name.
#pragma once

#include "host/kernel/database.hpp"

#include <string>

namespace host {

// The C++ run-time's reading of a mangled name; the name itself when it is not one.
std::string demangle(const std::string &name);

// The name of ea as kept or derived, not demangled (the one to jump to); empty when it has none.
std::string nameOf(const Database &db, ea_t ea);

// Digits of an address in the listing: 8, or more when the database's addresses need them.
int addressDigits(const Database &db);

// ".text:00001069": the segment and the address as the listing shows them; the bare hexadecimal
// address outside every segment.
std::string segmentAddress(const Database &db, ea_t ea);

// The demangled name of ea, else its segment address.
std::string addressLabel(const Database &db, ea_t ea);

// Where ea lies in its function: "main", "main+0x1A"; empty outside every function.
std::string functionOffset(const Database &db, ea_t ea);

} // namespace host
