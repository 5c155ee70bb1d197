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

bool CopyBudget::admits(uint64_t size) const {
    uint64_t alive = alive_.load(std::memory_order_acquire);
    return alive == 0 || (alive <= limit_ && size <= limit_ - alive);
}

void CopyBudget::take(uint64_t size) {
    alive_.fetch_add(size, std::memory_order_relaxed);
}

void CopyBudget::giveBack(uint64_t size) {
    // Under the lock, so that a waiter cannot miss the signal between its check and its sleep.
    std::lock_guard<std::mutex> hold(lock_);
    alive_.fetch_sub(size, std::memory_order_release);
    givenBack_.notify_all();
}

bool CopyBudget::waitForRoom(uint64_t size, unsigned milliseconds) {
    std::unique_lock<std::mutex> hold(lock_);
    return givenBack_.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return admits(size); });
}
