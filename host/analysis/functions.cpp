#include "host/analysis/functions.hpp"

#include <algorithm>

namespace host {

std::vector<FunctionRange> findFunctions(FunctionInputs inputs) {
    std::vector<uint64_t> &starts = inputs.starts;
    // The names' addresses come sorted, the entry and the call targets after them: a sorted run
    // with a low address behind it makes a sort of the whole fall back to its slowest way.
    auto tail = std::is_sorted_until(starts.begin(), starts.end());
    std::sort(tail, starts.end());
    std::inplace_merge(starts.begin(), tail, starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::vector<FunctionRange> out;
    out.reserve(starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        uint64_t limit = inputs.segmentEnd(starts[i]);
        if (i + 1 < starts.size())
            limit = std::min(limit, starts[i + 1]);
        FunctionRange f{starts[i], inputs.codeEnd(starts[i], limit), 0};
        if (f.end <= f.start)
            continue; // no instruction there
        auto thunk = inputs.jumpsThrough.find(f.start);
        if (thunk != inputs.jumpsThrough.end())
            f.importSlot = thunk->second;
        out.push_back(f);
    }
    return out;
}

} // namespace host
