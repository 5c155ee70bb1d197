// The names a file gave, as the database keeps them: packed by address into blocks of a few pages
// each, so that a million names cost a few hundred rows. Names a person gives later are rows of
// their own that override these.
#pragma once

#include "host/kernel/packed_numbers.hpp"
#include "host/loaders/image.hpp"

#include <optional>
#include <string>
#include <vector>

namespace host {

// Each name is the step from the previous address, its length, then its bytes. Addresses rise.
class NamePacker {
public:
    void add(uint64_t ea, const std::string &name);
    std::vector<PackedBlock> take() { return packer_.take(); }

private:
    BlockPacker packer_;
};

// Appends the block's names to out. A damaged block adds none of them and says what is wrong.
std::optional<std::string> unpackNames(uint64_t first, const uint8_t *data, size_t size,
                                       std::vector<LoadedName> &out);

} // namespace host
