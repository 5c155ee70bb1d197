#include "host/kernel/reference_blocks.hpp"

#include "host/kernel/packed_numbers.hpp"

#include "host/analysis/parallel_tasks.hpp"

namespace host {

namespace {

constexpr size_t kBlockBytes = 16384;            // a block ends at the first new target past this size
constexpr size_t kPackedAlone = size_t(1) << 16; // fewer references are packed on one thread
constexpr size_t kParts = 64;                    // of the pass over all references

// Each reference is two numbers: the step from the previous target, then the source with the
// kind in its two low bits. The source is the step from the previous source for the same target,
// or its signed distance from a new target.
bool newTarget(const Reference *refs, size_t i) {
    return i == 0 || refs[i].to != refs[i - 1].to;
}

uint64_t sourceNumber(const Reference *refs, size_t i) {
    const Reference &r = refs[i];
    uint64_t from = newTarget(refs, i) ? zigzag(int64_t(r.from - r.to)) : r.from - refs[i - 1].from;
    return (from << 2) | uint64_t(r.kind);
}

// What the serial pass over the references reads of each: its two numbers' lengths, the step's
// as if no block began there, and whether its target is a new one.
constexpr uint16_t kNewTarget = 0x100;
uint16_t shapeOf(const Reference *refs, size_t i) {
    uint64_t step = i ? refs[i].to - refs[i - 1].to : 0;
    return uint16_t(numberLength(step) | numberLength(sourceNumber(refs, i)) << 4 |
                    (newTarget(refs, i) ? kNewTarget : 0));
}

} // namespace

// Where the blocks begin depends on every reference before, but only through the lengths of their
// numbers: those are found on all threads, the beginnings in one pass over them, and then each
// block is written on its own. The blocks are the same whatever the number of threads.
std::vector<ReferenceBlock> packReferences(const std::vector<Reference> &refs, unsigned threads) {
    const Reference *all = refs.data();
    size_t count = refs.size();
    if (count < kPackedAlone)
        threads = 1;
    std::vector<uint16_t> shapes(count);
    eachPart(count, kParts, threads, [&](size_t, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            shapes[i] = shapeOf(all, i);
    });

    std::vector<ReferenceBlock> blocks;
    std::vector<size_t> starts;
    size_t size = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned step = shapes[i] & 0xf, source = (shapes[i] >> 4) & 0xf;
        if ((shapes[i] & kNewTarget) && (starts.empty() || size >= kBlockBytes)) {
            if (!starts.empty())
                blocks.back().data.resize(size);
            blocks.push_back({all[i].to, {}});
            starts.push_back(i);
            size = 0;
            step = 1; // the first target of a block is its own, a step of 0
        }
        size += step + source;
    }
    if (!blocks.empty())
        blocks.back().data.resize(size);
    starts.push_back(count);

    eachTask(blocks.size(), threads, [&](size_t b) {
        uint8_t *out = blocks[b].data.data();
        for (size_t i = starts[b]; i < starts[b + 1]; ++i) {
            out = writeNumber(out, i == starts[b] ? 0 : all[i].to - all[i - 1].to);
            out = writeNumber(out, sourceNumber(all, i));
        }
    });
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
