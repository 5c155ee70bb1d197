// Functions from the places they are known to start: symbols, the entry point and call targets.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace host {

struct FunctionRange {
    uint64_t start = 0;
    uint64_t end = 0;        // exclusive
    uint64_t importSlot = 0; // a thunk's: the pointer its one jump goes through, 0 for none
};

struct FunctionInputs {
    std::vector<uint64_t> starts; // any order, repeats allowed
    // Where the instructions that follow start without a break end, at most at limit.
    std::function<uint64_t(uint64_t start, uint64_t limit)> codeEnd;
    // The end of the segment that holds an address.
    std::function<uint64_t(uint64_t ea)> segmentEnd;
    // Instructions (or a branch marker and the jump after it) that jump through a pointer.
    std::unordered_map<uint64_t, uint64_t> jumpsThrough;
};

// A function runs from its start to the next function's, its segment's end or the first byte
// that is no instruction, whichever comes first. Sorted by start.
std::vector<FunctionRange> findFunctions(FunctionInputs inputs);

} // namespace host
