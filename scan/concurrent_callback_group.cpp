#include "scan/concurrent_callback_group.hpp"

#include "platform/fault_guard.hpp"
#include "platform/system.hpp"
#include "plugin/console.hpp"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <cerrno>
#include <chrono>
#include <new>

HRESULT hresultFromSystemError(int code) {
    if (code > 0)
        return HRESULT(0x80070000u | (uint32_t(code) & 0xFFFFu));
    return code < 0 ? code : E_FAIL;
}

// The pool's work object of one item. The item owns it; the pool never deletes it.
class ConcurrentCallbackGroup::WorkObject : public QRunnable {
public:
    explicit WorkObject(WorkItem &item) {
        setAutoDelete(false);
        // Publishes the complete item to the pool thread by our own release and acquire, not
        // only by the pool's internal locking.
        item_.store(&item, std::memory_order_release);
    }
    void run() override {
        WorkItem *item = item_.load(std::memory_order_acquire);
        // The pool's threads are ours alone, so raising them once for good is harmless.
        QThread::currentThread()->setPriority(QThread::HighPriority);
        CallbackWrapper(nullptr, item, this);
    }

private:
    std::atomic<WorkItem *> item_{nullptr};
};

ConcurrentCallbackGroup::WorkItem::WorkItem(ConcurrentCallbackGroup *owner, Callback function, void *argument)
    : group(owner), callback(function), context(argument) {}

ConcurrentCallbackGroup::WorkItem::~WorkItem() = default;

ConcurrentCallbackGroup::ConcurrentCallbackGroup(HRESULT &result, uint32_t maxThreads)
    : maxThreads(maxThreads) {
    result = E_FAIL;
    try {
        pool = std::make_unique<QThreadPool>();
    } catch (const std::bad_alloc &) {
        result = hresultFromSystemError(ENOMEM);
        release();
        return;
    }
    // No idle threads are kept: a thread that finds the queue empty ends at once.
    pool->setExpiryTimeout(0);
    result = S_OK;
}

ConcurrentCallbackGroup::~ConcurrentCallbackGroup() {
    release();
}

void ConcurrentCallbackGroup::release() {
    if (pool) {
        pool->clear(); // callbacks not yet started never run
        pool->waitForDone();
        pool.reset();
    }
    {
        // Every callback that ran has released this lock last: taking it orders all they did
        // with their items and with this group before both are freed.
        std::lock_guard<std::mutex> settled(settleLock);
    }
    std::lock_guard<std::mutex> lock(workLock);
    workItems.clear();
}

HRESULT ConcurrentCallbackGroup::Add(Callback callback, void *context) {
    WorkItem *item;
    {
        std::lock_guard<std::mutex> lock(workLock);
        workItems.emplace_back(this, callback, context);
        item = &workItems.back();
    }
    try {
        item->work = std::make_unique<WorkObject>(*item);
    } catch (const std::bad_alloc &) {
        // The item stays counted but never runs, so Poll can no longer report completion.
        return hresultFromSystemError(ENOMEM);
    }
    if (!started) {
        started = true;
        if (maxThreads == 0)
            maxThreads = platform::logicalProcessorCount();
        pool->setMaxThreadCount(int(maxThreads));
        std::lock_guard<std::mutex> lock(workLock);
        for (WorkItem &each : workItems)
            submit(each);
    } else {
        submit(*item);
    }
    return S_OK;
}

void ConcurrentCallbackGroup::submit(WorkItem &item) {
    int32_t expected = 0;
    if (item.work && item.submitted.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        pool->start(item.work.get());
}

void ConcurrentCallbackGroup::CallbackWrapper(void *, void *context, WorkObject *) {
    auto &item = *static_cast<WorkItem *>(context);
    uint32_t result = 1;
    platform::Fault fault{};
    try {
        if (!platform::runGuarded([&] { result = item.callback(item.context); }, &fault)) {
            reportFault("ConcurrentCallbackGroup::CallbackWrapper", fault, true);
            result = 1;
        }
    } catch (...) {
        fault.code = PLATFORM_FAULT_CPP_EXCEPTION;
        reportFault("ConcurrentCallbackGroup::CallbackWrapper", fault, true);
        result = 1;
    }
    ConcurrentCallbackGroup &group = *item.group;
    // The failure is counted before the completion, and the release publishes both (and all the
    // callback wrote to its context) to the Poll that reads completedCount first.
    if (result != 0)
        group.errorCount.fetch_add(1, std::memory_order_relaxed);
    // Under the lock, so that a waiter cannot miss the signal between its check and its sleep.
    std::lock_guard<std::mutex> lock(group.settleLock);
    group.completedCount.fetch_add(1, std::memory_order_release);
    group.settleSignal.notify_all();
}

HRESULT ConcurrentCallbackGroup::Poll(int32_t &errors) {
    if (!started) {
        errors = 0;
        return E_FAIL;
    }
    int32_t completed = completedCount.load(std::memory_order_acquire);
    int32_t total;
    {
        std::lock_guard<std::mutex> lock(workLock);
        total = int32_t(workItems.size());
    }
    errors = errorCount.load(std::memory_order_relaxed);
    if (errors != 0)
        return E_FAIL;
    return completed < total ? E_PENDING : S_OK;
}

bool ConcurrentCallbackGroup::Stop(uint32_t milliseconds) {
    if (!pool)
        return true;
    pool->clear();
    return pool->waitForDone(int(milliseconds));
}

bool ConcurrentCallbackGroup::settled() {
    int32_t errors = 0;
    return Poll(errors) != E_PENDING;
}

void ConcurrentCallbackGroup::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(settleLock);
    settleSignal.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return settled(); });
}
