// The analysis' functions as the database keeps them: packed by start into blocks of a few pages,
// so that a million functions cost a few hundred rows.
#pragma once

#include "host/kernel/database.hpp"
#include "host/kernel/packed_numbers.hpp"

#include <optional>
#include <string>
#include <vector>

namespace host {

std::vector<PackedBlock> packFunctions(const FunctionMap &functions);

// Adds the block's functions to out. A damaged block adds none of them and says what is wrong.
std::optional<std::string> unpackFunctions(uint64_t first, const uint8_t *data, size_t size,
                                           FunctionMap &out);

} // namespace host
