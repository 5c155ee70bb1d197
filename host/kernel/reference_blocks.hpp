// The analysis' references as the database keeps them: sorted by target and packed into blocks
// of variable-length numbers, each block holding every reference to the targets it covers. Millions
// of references then cost a few thousand rows and a few bytes each.
#pragma once

#include "host/analysis/references.hpp"
#include "sdk/types.hpp"

#include <cstdint>
#include <vector>

namespace host {

struct ReferenceBlock {
    uint64_t firstTarget = 0;
    std::vector<uint8_t> data;
};

// refs must be sorted by target, then by source (sortReferences). Large sets are packed on up to
// threads threads.
std::vector<ReferenceBlock> packReferences(const std::vector<Reference> &refs, unsigned threads = 1);

// Appends every reference of the block to target, in source order; a block cut short or damaged
// gives what it holds up to the damage.
void unpackReferencesTo(uint64_t firstTarget, const uint8_t *data, size_t size, uint64_t target,
                        std::vector<Reference> &out);

} // namespace host
