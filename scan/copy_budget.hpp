// How much memory one scan's segment copies take, and that memory itself. The walk waits for
// room before it copies the next segment; a job gives its copy back as soon as its scan has
// returned, and the next copy reuses that memory, so that a page is touched afresh once per scan
// rather than once per copy. Once the walk is over, each copy's memory is freed as its scan ends.
#pragma once

#include "scan/segment_copy.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// Enough for a copy on every pool thread and one waiting, of segments of the average size, or a
// share of the memory still to be had, whichever is larger.
uint64_t copyBudgetBytes(uint32_t threads, uint64_t averageSegmentBytes, uint64_t availableBytes);

class CopyBudget {
public:
    CopyBudget() = default;
    ~CopyBudget();
    CopyBudget(const CopyBudget &) = delete;
    CopyBudget &operator=(const CopyBudget &) = delete;

    // At most bytes of copies in use at once, and at most copies of those that are mappings of
    // their own: one for each pool thread and one waiting keep every thread busy; more would only
    // take fresh memory. Smaller copies are heap blocks, counted in bytes only, so that a large
    // copy never waits for a slot a small one holds.
    void setLimit(uint64_t bytes, uint32_t copies = UINT32_MAX);

    // A copy of size bytes fits beside the ones in use, or none is in use: a segment larger than
    // the whole budget is still copied, alone. Memory given back counts as free.
    bool admits(uint64_t size);
    // On the user-interface thread: memory for a copy of size bytes, counted as in use. Memory
    // given back is reused first; what does not fit is freed before any is mapped anew.
    SegmentCopy take(uint64_t size);
    // On any thread, once the engine is done with the copy; wakes the waiting walk.
    void giveBack(SegmentCopy &copy);
    // The walk is over and takes no more: the memory given back is freed at once from now on,
    // by the thread that gives it back, and what waits to be reused goes now. A run's end then
    // frees nothing of the copies that ended before.
    void stopTaking();
    // Sleeps for up to milliseconds, or until a copy of size bytes is admitted; says which.
    bool waitForRoom(uint64_t size, unsigned milliseconds);

    // Bytes of memory held for copies, in use or given back.
    uint64_t heldBytes();

private:
    bool admitsLocked(uint64_t size) const;

    uint64_t limit_ = UINT64_MAX;
    uint32_t maxCopies_ = UINT32_MAX;
    std::mutex lock_;
    std::condition_variable givenBack_;
    uint64_t inUseBytes_ = 0; // capacity of the buffers held by copies
    uint32_t inUse_ = 0;
    uint32_t mappedInUse_ = 0;     // of inUse_, those of at least CopyBuffer::MAPPED bytes
    std::vector<CopyBuffer> idle_; // given back, waiting for the next copy
    bool taking_ = true;
};
