// A set of independent callbacks run on a private, size-bounded thread pool. The creating thread
// adds callbacks and polls, without blocking, whether all have finished and whether any failed.
#pragma once

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

QT_BEGIN_NAMESPACE
class QThreadPool;
QT_END_NAMESPACE

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_PENDING = HRESULT(0x8000000A);
constexpr HRESULT E_FAIL = HRESULT(0x80004005);

// A system error code as an HRESULT: c > 0 gives 0x80070000 | (c & 0xFFFF), a negative value
// passes through, 0 (no code) gives E_FAIL.
HRESULT hresultFromSystemError(int code);

class ConcurrentCallbackGroup {
public:
    // Non-zero: the callback failed.
    using Callback = uint32_t (*)(void *context);

    // The object always exists; result says whether it is usable (S_OK) or why not.
    // maxThreads 0: the number of logical processors, resolved at the first Add.
    ConcurrentCallbackGroup(HRESULT &result, uint32_t maxThreads);
    // Callbacks that have not started never run; returns after the running ones have returned.
    ~ConcurrentCallbackGroup();
    ConcurrentCallbackGroup(const ConcurrentCallbackGroup &) = delete;
    ConcurrentCallbackGroup &operator=(const ConcurrentCallbackGroup &) = delete;

    // S_OK: the callback has been handed to the pool. A failure ends the use of the group.
    HRESULT Add(Callback callback, void *context);
    // Never blocks. S_OK: every callback finished, none failed; E_PENDING: some still run or
    // wait, none failed so far; E_FAIL: errors > 0 failed, or nothing was ever started.
    HRESULT Poll(int32_t &errors);
    // Sleeps for up to milliseconds, and no longer than until Poll would stop answering
    // E_PENDING: a poll loop then sees the end of the last callback at once.
    void Wait(uint32_t milliseconds);
    // Callbacks that have not started never run; waits up to milliseconds for the running
    // ones. True once none runs: destruction then returns at once.
    bool Stop(uint32_t milliseconds);

private:
    class WorkObject;
    struct WorkItem {
        WorkItem(ConcurrentCallbackGroup *owner, Callback function, void *argument);
        ~WorkItem();
        std::unique_ptr<WorkObject> work; // null when creation failed
        std::atomic<int32_t> submitted{0};
        ConcurrentCallbackGroup *group;
        Callback callback;
        void *context;
    };

    static void CallbackWrapper(void *instance, void *context, WorkObject *work);
    void submit(WorkItem &item);
    void release();
    bool settled();

    std::list<WorkItem> workItems; // stable addresses: a work object holds its item's address
    std::mutex workLock;
    std::atomic<int32_t> completedCount{0};
    std::atomic<int32_t> errorCount{0};
    std::mutex settleLock; // taken before workLock where both are held
    std::condition_variable settleSignal;
    uint32_t maxThreads;
    bool started = false;
    std::unique_ptr<QThreadPool> pool; // private: never the global pool
};
