#include "scan/copy_budget.hpp"

#include <algorithm>
#include <chrono>

namespace {

// Small segments need not wait for each other: this much of the free memory is always usable.
constexpr uint64_t AVAILABLE_SHARE = 32;

uint64_t saturatingProduct(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

} // namespace

uint64_t copyBudgetBytes(uint32_t threads, uint64_t averageSegmentBytes, uint64_t availableBytes) {
    uint64_t inFlight = saturatingProduct(uint64_t(threads) + 1, averageSegmentBytes);
    return std::max(inFlight, availableBytes / AVAILABLE_SHARE);
}

CopyBudget::~CopyBudget() = default;

void CopyBudget::setLimit(uint64_t bytes, uint32_t copies) {
    std::lock_guard<std::mutex> hold(lock_);
    limit_ = bytes;
    maxCopies_ = std::max(copies, 1u);
}

bool CopyBudget::admitsLocked(uint64_t size) const {
    if (inUse_ == 0)
        return true;
    bool counted = size >= CopyBuffer::MAPPED;
    return (!counted || mappedInUse_ < maxCopies_) && inUseBytes_ <= limit_ && size <= limit_ - inUseBytes_;
}

bool CopyBudget::admits(uint64_t size) {
    std::lock_guard<std::mutex> hold(lock_);
    return admitsLocked(size);
}

SegmentCopy CopyBudget::take(uint64_t size) {
    CopyBuffer buffer;
    uint64_t needed = size;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The smallest one that holds the copy and fits the limit, or else the largest smaller
        // one, which grows; memory that would hold far more than this copy is not taken for it.
        uint64_t room = inUseBytes_ <= limit_ ? limit_ - inUseBytes_ : 0;
        auto chosen = idle_.end(), smaller = idle_.end();
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            uint64_t capacity = it->capacity();
            if (capacity >= size) {
                if (capacity <= room && (chosen == idle_.end() || capacity < chosen->capacity()))
                    chosen = it;
            } else if (smaller == idle_.end() || capacity > smaller->capacity()) {
                smaller = it;
            }
        }
        if (chosen == idle_.end())
            chosen = smaller;
        if (chosen != idle_.end()) {
            buffer = std::move(*chosen);
            idle_.erase(chosen);
        }
        needed = std::max<uint64_t>(size, buffer.capacity());
        // The others go when they would take the memory held past the limit.
        uint64_t idleBytes = 0;
        for (const CopyBuffer &b : idle_)
            idleBytes += b.capacity();
        while (!idle_.empty() && inUseBytes_ + needed + idleBytes > limit_) {
            idleBytes -= idle_.back().capacity();
            idle_.pop_back();
        }
        inUseBytes_ += needed;
        ++inUse_;
        mappedInUse_ += size >= CopyBuffer::MAPPED;
    }
    try {
        return SegmentCopy(std::move(buffer), size_t(size));
    } catch (...) {
        std::lock_guard<std::mutex> hold(lock_);
        inUseBytes_ -= needed;
        --inUse_;
        mappedInUse_ -= size >= CopyBuffer::MAPPED;
        givenBack_.notify_all();
        throw;
    }
}

void CopyBudget::giveBack(SegmentCopy &copy) {
    if (!copy.data())
        return;
    bool counted = copy.size() >= CopyBuffer::MAPPED;
    CopyBuffer buffer = copy.takeBuffer();
    {
        // Under the lock, so that a waiter cannot miss the signal between its check and its sleep.
        std::lock_guard<std::mutex> hold(lock_);
        inUseBytes_ -= std::min<uint64_t>(inUseBytes_, buffer.capacity());
        --inUse_;
        mappedInUse_ -= counted;
        if (taking_)
            idle_.push_back(std::move(buffer));
        givenBack_.notify_all();
    }
    // Memory not kept is freed here, outside the lock.
}

void CopyBudget::stopTaking() {
    std::vector<CopyBuffer> idle;
    std::lock_guard<std::mutex> hold(lock_);
    taking_ = false;
    idle.swap(idle_);
}

bool CopyBudget::waitForRoom(uint64_t size, unsigned milliseconds) {
    std::unique_lock<std::mutex> hold(lock_);
    return givenBack_.wait_for(hold, std::chrono::milliseconds(milliseconds),
                               [&] { return admitsLocked(size); });
}

uint64_t CopyBudget::heldBytes() {
    std::lock_guard<std::mutex> hold(lock_);
    uint64_t held = inUseBytes_;
    for (const CopyBuffer &b : idle_)
        held += b.capacity();
    return held;
}
