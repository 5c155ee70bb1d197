#include "host/analysis/references.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace host {

AddressRanges::AddressRanges(std::vector<std::pair<uint64_t, uint64_t>> ranges) : ranges_(std::move(ranges)) {
    std::sort(ranges_.begin(), ranges_.end());
}

bool AddressRanges::contains(uint64_t ea) const {
    auto after = std::upper_bound(ranges_.begin(), ranges_.end(), ea,
                                  [](uint64_t value, const auto &range) { return value < range.first; });
    return after != ranges_.begin() && ea < std::prev(after)->second;
}

void collectReferences(const DecodedInstruction &insn, const AddressRanges &space,
                       std::vector<Reference> &out) {
    auto add = [&](uint64_t to, RefKind kind) {
        if (space.contains(to))
            out.push_back({insn.ea, to, kind});
    };
    if (insn.branchTarget)
        add(*insn.branchTarget, insn.flow == Flow::Call ? RefKind::Call : RefKind::Jump);
    // `call [slot]` reads the slot: a data reference to it, like any other memory operand.
    if (insn.memoryTarget)
        add(*insn.memoryTarget, RefKind::Data);
    if (insn.immediate && mayBeAddress(*insn.immediate) &&
        *insn.immediate != insn.memoryTarget.value_or(~uint64_t(0)))
        add(*insn.immediate, RefKind::Data);
}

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
constexpr unsigned kBucketBits = 10;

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

} // namespace

void sortReferences(std::vector<Reference> &refs, unsigned threads) {
    if (refs.size() < kSortedAtOnce) {
        std::sort(refs.begin(), refs.end(), byTarget);
    } else {
        // The targets' high bits put every reference in its place but for its bucket, whose
        // sorts then run side by side.
        auto [low, high] = std::minmax_element(refs.begin(), refs.end(), byTarget);
        uint64_t lowest = low->to, span = high->to - lowest;
        unsigned shift = 0;
        while ((span >> shift) >= (uint64_t(1) << kBucketBits))
            ++shift;
        std::vector<size_t> ends = bucketByTarget(refs, lowest, shift);
        std::atomic<size_t> claimed{0};
        auto sortBuckets = [&] {
            for (size_t b; (b = claimed.fetch_add(1)) < ends.size();)
                std::sort(refs.begin() + long(b ? ends[b - 1] : 0), refs.begin() + long(ends[b]), byTarget);
        };
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads; ++t) {
            try {
                helpers.emplace_back(sortBuckets);
            } catch (const std::system_error &) {
                break; // the threads there sort the rest
            }
        }
        sortBuckets();
        for (std::thread &helper : helpers)
            helper.join();
    }
    refs.erase(
        std::unique(refs.begin(), refs.end(),
                    [](const Reference &a, const Reference &b) { return a.to == b.to && a.from == b.from; }),
        refs.end());
}

} // namespace host
