#include "host/kernel/reference_blocks.hpp"

#include "host/kernel/packed_numbers.hpp"

namespace host {

namespace {

constexpr size_t kBlockBytes = 16384; // a block ends at the first new target past this size

} // namespace

// Each reference is two numbers: the step from the previous target, then the source with the
// kind in its two low bits. The source is the step from the previous source for the same target,
// or its signed distance from a new target.
std::vector<ReferenceBlock> packReferences(const std::vector<Reference> &refs) {
    std::vector<ReferenceBlock> blocks;
    uint64_t target = 0, source = 0;
    for (size_t i = 0; i < refs.size(); ++i) {
        const Reference &r = refs[i];
        bool newTarget = i == 0 || r.to != target;
        if (newTarget && (blocks.empty() || blocks.back().data.size() >= kBlockBytes)) {
            blocks.push_back({r.to, {}});
            target = r.to;
        }
        std::vector<uint8_t> &data = blocks.back().data;
        putNumber(data, r.to - target);
        uint64_t from = newTarget ? zigzag(int64_t(r.from - r.to)) : r.from - source;
        putNumber(data, (from << 2) | uint64_t(r.kind));
        target = r.to;
        source = r.from;
    }
    return blocks;
}

void unpackReferencesTo(uint64_t firstTarget, const uint8_t *data, size_t size, uint64_t target,
                        std::vector<Reference> &out) {
    const uint8_t *at = data, *end = data + size;
    uint64_t to = firstTarget, from = 0;
    bool first = true;
    while (at < end) {
        uint64_t step = 0, code = 0;
        if (!getNumber(at, end, step) || !getNumber(at, end, code))
            return;
        bool newTarget = first || step != 0;
        first = false;
        to += step;
        if (to > target)
            return;
        from = newTarget ? to + uint64_t(unzigzag(code >> 2)) : from + (code >> 2);
        if (to == target)
            out.push_back({from, to, RefKind(code & 3)});
    }
}

} // namespace host
