/*
 * Decides from the database check and the raw-file check whether an address is needed.
 */
#include "host/ui/input_kind.hpp"

#include "host/kernel/store.hpp"
#include "host/loaders/image.hpp"

namespace host {

bool needsLoadAddress(const std::string &path) {
    return !Store::looksLikeDatabase(path) && loadsAsRaw(path);
}

} // namespace host
