// The references an instruction makes: calls and jumps to code, memory operands and
// address-like immediates to data. Only addresses inside the database count.
#pragma once

#include "host/analysis/decoded_instruction.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace host {

// Stored in the database as these numbers.
enum class RefKind : uint8_t { Call = 0, Jump = 1, Data = 2 };

struct Reference {
    uint64_t from = 0;
    uint64_t to = 0;
    RefKind kind = RefKind::Data;
};

inline bool operator==(const Reference &a, const Reference &b) {
    return a.from == b.from && a.to == b.to && a.kind == b.kind;
}

// The address ranges a reference may point into (the segments), [start, end) each.
class AddressRanges {
public:
    explicit AddressRanges(std::vector<std::pair<uint64_t, uint64_t>> ranges);
    bool contains(uint64_t ea) const;

private:
    std::vector<std::pair<uint64_t, uint64_t>> ranges_; // sorted, not overlapping
};

// Whether an immediate may be an address: small numbers are counts, sizes and flags.
inline bool mayBeAddress(uint64_t immediate) {
    return immediate >= 0x1000;
}

// Appends the references of insn to out, the lower kinds first.
void collectReferences(const DecodedInstruction &insn, const AddressRanges &space,
                       std::vector<Reference> &out);

// Sorts by target, then by source, and drops a second reference between the same two addresses
// (keeping the lower kind); large sets are sorted on up to threads threads, fastest when they come
// in source order as collectReferences makes them.
void sortReferences(std::vector<Reference> &refs, unsigned threads = 1);

} // namespace host
