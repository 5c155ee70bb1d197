// How many bytes of segment copies one scan keeps alive at once. The walk waits for room before
// it copies the next segment; a job gives its bytes back as soon as its scan has returned.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Enough for a copy on every pool thread and one waiting, of segments of the average size, or a
// share of the memory still to be had, whichever is larger.
uint64_t copyBudgetBytes(uint32_t threads, uint64_t averageSegmentBytes, uint64_t availableBytes);

class CopyBudget {
public:
    void setLimit(uint64_t bytes) { limit_ = bytes; }

    // A copy of size bytes fits beside the ones alive, or none is alive: a segment larger than
    // the whole budget is still copied, alone.
    bool admits(uint64_t size) const;
    // On the user-interface thread, for a copy it has made.
    void take(uint64_t size);
    // On any thread, once a copy is freed; wakes the waiting walk.
    void giveBack(uint64_t size);
    // Sleeps for up to milliseconds, or until a copy of size bytes is admitted; says which.
    bool waitForRoom(uint64_t size, unsigned milliseconds);

private:
    uint64_t limit_ = UINT64_MAX;
    std::atomic<uint64_t> alive_{0};
    std::mutex lock_;
    std::condition_variable givenBack_;
};
