// Sorting references by target: a plain sort for small sets; for large ones, a radix sort on
// several threads where the references come in the order the analysis finds them (by source), and
// a bucketed comparison sort otherwise.
#include "host/analysis/references.hpp"

#include "host/analysis/parallel_tasks.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace host {

namespace {

// An object rather than a function, so that the sorts inline it.
struct ByTarget {
    bool operator()(const Reference &a, const Reference &b) const {
        if (a.to != b.to)
            return a.to < b.to;
        // Two references between the same addresses keep the lower kind, whatever order they came in.
        return a.from != b.from ? a.from < b.from : a.kind < b.kind;
    }
};
constexpr ByTarget byTarget;

constexpr size_t kSortedAtOnce = size_t(1) << 16; // fewer references are sorted in one go
constexpr unsigned kBucketBits = 10;              // of the comparison sort
constexpr unsigned kTopBits = 11;                 // of the radix sort's first pass, over all references
constexpr unsigned kDigitBits = 8;                // of its passes inside one bucket
constexpr size_t kChunks = 64;                    // of the passes over all references

// Moves every reference into the bucket of its target's high bits, in place; returns where each
// bucket ends.
std::vector<size_t> bucketByTarget(std::vector<Reference> &refs, uint64_t lowest, unsigned shift) {
    size_t buckets = size_t(1) << kBucketBits;
    auto bucketOf = [&](const Reference &r) { return size_t((r.to - lowest) >> shift); };
    std::vector<size_t> next(buckets, 0), end(buckets, 0);
    for (const Reference &r : refs)
        ++end[bucketOf(r)];
    for (size_t b = 0, at = 0; b < buckets; ++b) {
        next[b] = at;
        at += end[b];
        end[b] = at;
    }
    for (size_t b = 0; b < buckets; ++b) {
        while (next[b] < end[b]) {
            Reference r = refs[next[b]];
            for (size_t to = bucketOf(r); to != b; to = bucketOf(r))
                std::swap(r, refs[next[to]++]);
            refs[next[b]++] = r;
        }
    }
    return end;
}

// Any order: the targets' high bits put every reference in its place but for its bucket, whose
// sorts then run side by side.
void comparisonSort(std::vector<Reference> &refs, uint64_t lowest, uint64_t highest, unsigned threads) {
    unsigned shift = 0;
    while (((highest - lowest) >> shift) >= (uint64_t(1) << kBucketBits))
        ++shift;
    std::vector<size_t> ends = bucketByTarget(refs, lowest, shift);
    eachTask(ends.size(), threads, [&](size_t b) {
        std::sort(refs.begin() + long(b ? ends[b - 1] : 0), refs.begin() + long(ends[b]), byTarget);
    });
}

struct FreeMemory {
    void operator()(Reference *p) const { std::free(p); }
};

unsigned bitWidth(uint64_t value) {
    unsigned bits = 0;
    for (; value; value >>= 1)
        ++bits;
    return bits;
}

// Stable sort of [from, from + count) by the low bits of each target above lowest, written to to.
// from is overwritten on the way: an odd number of passes, each from one of the two to the other,
// ends in to.
void sortBucket(Reference *from, Reference *to, size_t count, uint64_t lowest, unsigned bits) {
    unsigned passes = std::max(1u, (bits + kDigitBits - 1) / kDigitBits);
    if (passes % 2 == 0)
        ++passes;
    unsigned width = (bits + passes - 1) / passes;
    Reference *source = from, *target = to;
    for (unsigned pass = 0; pass < passes; ++pass) {
        unsigned shift = pass * width;
        uint64_t mask = (uint64_t(1) << width) - 1;
        size_t next[size_t(1) << kDigitBits] = {};
        auto digit = [&](const Reference &r) { return size_t(((r.to - lowest) >> shift) & mask); };
        for (size_t i = 0; i < count; ++i)
            ++next[digit(source[i])];
        for (size_t d = 0, at = 0; d <= mask; ++d) {
            size_t n = next[d];
            next[d] = at;
            at += n;
        }
        for (size_t i = 0; i < count; ++i)
            target[next[digit(source[i])]++] = source[i];
        std::swap(source, target);
    }
}

// References in source order (by source, then kind) sorted stably by target are sorted by target,
// source and kind. A first pass on all threads puts each in its bucket of the targets' high bits;
// the buckets are then sorted on their own, in the cache.
void radixSort(std::vector<Reference> &refs, uint64_t lowest, uint64_t highest, unsigned threads) {
    static_assert(std::is_trivially_copyable_v<Reference>);
    size_t count = refs.size();
    // Not a vector: its zeroing would fault every page on this thread alone.
    std::unique_ptr<Reference, FreeMemory> scratch(
        static_cast<Reference *>(std::malloc(count * sizeof(Reference))));
    if (!scratch)
        throw std::bad_alloc();
    unsigned bits = bitWidth(highest - lowest), top = std::min(bits, kTopBits), low = bits - top;
    size_t buckets = size_t(1) << top;
    auto bucketOf = [&](const Reference &r) { return size_t((r.to - lowest) >> low); };
    std::vector<size_t> at(kChunks * buckets, 0), starts(buckets + 1, 0);
    Reference *all = refs.data(), *out = scratch.get();
    eachPart(count, kChunks, threads, [&](size_t c, size_t begin, size_t end) {
        size_t *counts = &at[c * buckets];
        for (size_t i = begin; i < end; ++i)
            ++counts[bucketOf(all[i])];
    });
    // Each chunk writes its part of a bucket after the parts of the chunks before it: stable.
    size_t placed = 0;
    for (size_t b = 0; b < buckets; ++b) {
        starts[b] = placed;
        for (size_t c = 0; c < kChunks; ++c) {
            size_t n = at[c * buckets + b];
            at[c * buckets + b] = placed;
            placed += n;
        }
    }
    starts[buckets] = placed;
    eachPart(count, kChunks, threads, [&](size_t c, size_t begin, size_t end) {
        size_t *next = &at[c * buckets];
        for (size_t i = begin; i < end; ++i)
            out[next[bucketOf(all[i])]++] = all[i];
    });
    eachTask(buckets, threads, [&](size_t b) {
        sortBucket(out + starts[b], all + starts[b], starts[b + 1] - starts[b], lowest, low);
    });
}

} // namespace

void sortReferences(std::vector<Reference> &refs, unsigned threads) {
    if (refs.size() < kSortedAtOnce) {
        std::sort(refs.begin(), refs.end(), byTarget);
    } else {
        uint64_t lows[kChunks], highs[kChunks];
        bool inSourceOrder[kChunks];
        eachPart(refs.size(), kChunks, threads, [&](size_t c, size_t begin, size_t end) {
            uint64_t lowest = ~uint64_t(0), highest = 0;
            bool ordered = true;
            for (size_t i = begin; i < end; ++i) {
                const Reference &r = refs[i];
                lowest = std::min(lowest, r.to);
                highest = std::max(highest, r.to);
                if (i > 0) {
                    const Reference &before = refs[i - 1];
                    ordered =
                        ordered && (before.from < r.from || (before.from == r.from && before.kind <= r.kind));
                }
            }
            lows[c] = lowest;
            highs[c] = highest;
            inSourceOrder[c] = ordered;
        });
        uint64_t lowest = *std::min_element(lows, lows + kChunks),
                 highest = *std::max_element(highs, highs + kChunks);
        if (std::all_of(inSourceOrder, inSourceOrder + kChunks, [](bool ordered) { return ordered; }))
            radixSort(refs, lowest, highest, threads);
        else
            comparisonSort(refs, lowest, highest, threads);
    }
    refs.erase(
        std::unique(refs.begin(), refs.end(),
                    [](const Reference &a, const Reference &b) { return a.to == b.to && a.from == b.from; }),
        refs.end());
}

} // namespace host
