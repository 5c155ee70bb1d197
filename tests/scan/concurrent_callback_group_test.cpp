/*
 * Drives a ConcurrentCallbackGroup through Add, Poll, Wait, Stop and destruction with callbacks
 * whose timing the tests control. A callback gets a context pointer, usually a Probe that counts
 * entries and exits, and returns 0 for success or 1 for failure; the tests compare those counters
 * with the group's result codes. The callbacks hold plain pointers to the probes, so each probe is
 * declared before its group and outlives it. Gates are opened before a group goes away or while it
 * is going, because its destructor waits for running callbacks.
 */
#include "scan/concurrent_callback_group.hpp"

#include "platform/system.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A door that callbacks wait at until the test opens it (or a safety limit passes).
class Gate {
public:
    // The flag changes under the mutex, so a waiter cannot test it and then miss the notification.
    // It stays set, so callbacks that arrive later pass at once.
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Returns false if the limit runs out with the door still closed. The callbacks ignore the
    // result, so a gate left closed delays them ten seconds instead of hanging the test.
    bool wait(std::chrono::milliseconds limit = 10s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// What one test's callbacks saw.
struct Probe {
    std::atomic<int> entered{0};
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    std::atomic<int> finished{0};
    std::atomic<bool> onCreatingThread{false};
    // Taken when the probe is constructed, so the probe must be built on the thread that creates
    // the group.
    std::thread::id creatingThread = std::this_thread::get_id();
    Gate gate;

    void enter() {
        ++entered;
        if (std::this_thread::get_id() == creatingThread)
            onCreatingThread = true;
        int now = ++running;
        int seen = peak.load();
        // A failed exchange reloads seen, so a higher peak from another thread is kept. With now 3
        // and seen 2, if another thread stores 4 first, seen becomes 4 and the loop ends.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    // finished rises just before the callback returns, so a test that sees the full count cannot
    // assume the group has recorded that callback's result yet.
    void leave() {
        --running;
        ++finished;
    }
};

uint32_t succeedAfterGate(void *context) {
    auto &probe = *static_cast<Probe *>(context);
    probe.enter();
    probe.gate.wait();
    probe.leave();
    return 0;
}

uint32_t failAfterGate(void *context) {
    auto &probe = *static_cast<Probe *>(context);
    probe.enter();
    probe.gate.wait();
    probe.leave();
    return 1;
}

uint32_t failAtOnce(void *context) {
    auto &probe = *static_cast<Probe *>(context);
    probe.enter();
    probe.leave();
    return 1;
}

uint32_t briefWork(void *context) {
    auto &probe = *static_cast<Probe *>(context);
    probe.enter();
    // Long enough for callbacks to overlap, and so raise peak above 1, if more than one thread ran
    // them.
    std::this_thread::sleep_for(5ms);
    probe.leave();
    return 0;
}

uint32_t dereferenceInvalidAddress(void *) {
    int *volatile invalid = reinterpret_cast<int *>(16); // opaque to the optimiser
    *invalid = 1;
    // Not reached once the store faults, so the error counted for this callback comes from the
    // fault and not from its return value.
    return 0;
}

// Polls until the group reports anything but E_PENDING (or a safety limit passes).
HRESULT pollUntilSettled(ConcurrentCallbackGroup &group, int32_t &errors) {
    // On timeout the result is still E_PENDING, which fails the caller's expectation. Poll runs
    // before the clock is checked, so errors comes from at least one call.
    auto limit = std::chrono::steady_clock::now() + 20s;
    HRESULT result;
    while ((result = group.Poll(errors)) == E_PENDING && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    return result;
}

std::unique_ptr<ConcurrentCallbackGroup> makeGroup(uint32_t maxThreads) {
    // Starts as a failure, so a constructor that leaves the result unset is noticed.
    HRESULT result = E_FAIL;
    auto group = std::make_unique<ConcurrentCallbackGroup>(result, maxThreads);
    EXPECT_EQ(result, S_OK);
    return group;
}

TEST(ConcurrentCallbackGroup, PollWithNothingAddedFailsWithoutErrors) {
    auto group = makeGroup(2);
    int32_t errors = -1;
    EXPECT_EQ(group->Poll(errors), E_FAIL);
    EXPECT_EQ(errors, 0);
}

TEST(ConcurrentCallbackGroup, PendingUntilEveryCallbackFinishedThenSucceeds) {
    Probe probe;
    auto group = makeGroup(4);
    // Six gated callbacks on four threads leave at least two queued, so the pending result covers
    // waiting work as well as running work.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(group->Add(succeedAfterGate, &probe), S_OK);
    int32_t errors = -1;
    EXPECT_EQ(group->Poll(errors), E_PENDING);
    EXPECT_EQ(errors, 0);

    probe.gate.open();
    EXPECT_EQ(pollUntilSettled(*group, errors), S_OK);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(probe.entered, 6);
    EXPECT_EQ(probe.finished, 6);
    EXPECT_FALSE(probe.onCreatingThread);
}

TEST(ConcurrentCallbackGroup, OneFailureIsReportedWhileOthersStillRun) {
    Probe waiting, failing;
    // Four threads for three callbacks: the failing one need not queue behind those held at the
    // gate.
    auto group = makeGroup(4);
    ASSERT_EQ(group->Add(succeedAfterGate, &waiting), S_OK);
    ASSERT_EQ(group->Add(failAtOnce, &failing), S_OK);
    ASSERT_EQ(group->Add(succeedAfterGate, &waiting), S_OK);

    int32_t errors = 0;
    EXPECT_EQ(pollUntilSettled(*group, errors), E_FAIL);
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(waiting.finished, 0);
    waiting.gate.open();
}

// Wait sleeps its whole time while callbacks run, and wakes when the last one ends or one fails;
// a lost wake-up would show as the 60 s limit running out.
TEST(ConcurrentCallbackGroup, WaitEndsWhenPollWouldSettle) {
    using Clock = std::chrono::steady_clock;
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "one fails" : "all succeed");
        Probe waiting, ending;
        auto group = makeGroup(4);
        ASSERT_EQ(group->Add(succeedAfterGate, &waiting), S_OK);
        ASSERT_EQ(group->Add(failing ? failAfterGate : succeedAfterGate, &ending), S_OK);
        // In the success round this leaves ending as the last callback. In the failing round
        // waiting stays blocked, so the failure alone has to end the wait.
        if (!failing)
            waiting.gate.open();
        auto start = Clock::now();
        group->Wait(100);
        EXPECT_GE(Clock::now() - start, 100ms);

        std::thread opener([&] {
            std::this_thread::sleep_for(20ms);
            ending.gate.open();
        });
        start = Clock::now();
        group->Wait(60000);
        EXPECT_LT(Clock::now() - start, 30s);
        opener.join();
        int32_t errors = -1;
        // Polled once without retrying, since the wait must not return before the result is
        // settled.
        EXPECT_EQ(group->Poll(errors), failing ? E_FAIL : S_OK);
        waiting.gate.open();
    }
}

TEST(ConcurrentCallbackGroup, OneThreadRunsCallbacksOneAtATimeOffTheCreatingThread) {
    Probe probe;
    auto group = makeGroup(1);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(group->Add(briefWork, &probe), S_OK);
    int32_t errors = -1;
    EXPECT_EQ(pollUntilSettled(*group, errors), S_OK);
    EXPECT_EQ(probe.finished, 5);
    EXPECT_EQ(probe.peak, 1);
    EXPECT_FALSE(probe.onCreatingThread);
}

// Every callback waits until as many as the machine has processors have arrived: with the
// limit at that count they all run together, and one more never joins them.
struct Crowd {
    int size = int(platform::logicalProcessorCount());
    Probe probe;
};

uint32_t waitForCrowd(void *context) {
    auto &crowd = *static_cast<Crowd *>(context);
    crowd.probe.enter();
    auto limit = std::chrono::steady_clock::now() + 5s;
    while (crowd.probe.entered < crowd.size && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    // Staying inside a little longer lets a surplus thread show in peak. With 4 processors, 5
    // callbacks are added: four meet and peak is 4, and the fifth enters after one has left and
    // passes at once.
    std::this_thread::sleep_for(10ms);
    crowd.probe.leave();
    return 0;
}

TEST(ConcurrentCallbackGroup, ZeroThreadsMeansOnePerLogicalProcessor) {
    Crowd crowd;
    auto group = makeGroup(0);
    for (int i = 0; i <= crowd.size; ++i)
        ASSERT_EQ(group->Add(waitForCrowd, &crowd), S_OK);
    int32_t errors = -1;
    EXPECT_EQ(pollUntilSettled(*group, errors), S_OK);
    EXPECT_EQ(crowd.probe.finished, crowd.size + 1);
    EXPECT_EQ(crowd.probe.peak, crowd.size);
}

// Sends standard output and standard error to files while it lives.
class CapturedOutput {
public:
    CapturedOutput() : dir_(testing_support::makeTempDir()) {
        // Text buffered so far is flushed to the original streams before they are swapped.
        std::fflush(nullptr);
        saved_[0] = redirect(1, dir_ + "/out");
        saved_[1] = redirect(2, dir_ + "/err");
    }
    ~CapturedOutput() { restore(); }
    void restore() {
        // A negative slot means already restored, so the destructor does nothing after an explicit
        // call.
        if (saved_[0] < 0)
            return;
        std::fflush(nullptr);
        for (int fd : {1, 2}) {
            dup2(saved_[fd - 1], fd);
            close(saved_[fd - 1]);
            saved_[fd - 1] = -1;
        }
    }
    std::string out() const { return testing_support::readFile(dir_ + "/out"); }
    std::string err() const { return testing_support::readFile(dir_ + "/err"); }

private:
    // Returns a duplicate of the original descriptor, which restore() puts back and closes. The
    // file's own descriptor can be closed because fd now refers to the same open file.
    static int redirect(int fd, const std::string &path) {
        int saved = dup(fd);
        int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, fd);
        close(file);
        return saved;
    }
    std::string dir_;
    int saved_[2] = {-1, -1};
};

TEST(ConcurrentCallbackGroup, FaultingCallbackIsReportedOnDebugOutputAndCountsAsFailed) {
    Probe probe;
    CapturedOutput output;
    {
        auto group = makeGroup(1); // the others run on the same pool after the fault
        ASSERT_EQ(group->Add(dereferenceInvalidAddress, nullptr), S_OK);
        ASSERT_EQ(group->Add(briefWork, &probe), S_OK);
        ASSERT_EQ(group->Add(briefWork, &probe), S_OK);
        auto limit = std::chrono::steady_clock::now() + 20s;
        // Waits on the counter and not on Poll, which could report the fault while the other two
        // are still queued.
        while (probe.finished < 2 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        int32_t errors = 0;
        EXPECT_EQ(group->Poll(errors), E_FAIL);
        EXPECT_EQ(errors, 1);
    }
    // The group is already destroyed, so its last output is captured too. Restoring first flushes
    // the files and lets messages from the checks below reach the real output.
    output.restore();
    EXPECT_EQ(probe.finished, 2);
    std::string err = output.err();
    EXPECT_EQ(err.rfind("Quarry: ** Exception: 0xC0000005 @ 0x", 0), 0u) << err;
    EXPECT_NE(err.find(", in ConcurrentCallbackGroup::CallbackWrapper()! **\n"), std::string::npos) << err;
    EXPECT_EQ(output.out(), "");
}

TEST(ConcurrentCallbackGroup, DestructionDropsQueuedCallbacksAndWaitsForRunningOnes) {
    Probe running, queued;
    {
        auto group = makeGroup(1);
        ASSERT_EQ(group->Add(succeedAfterGate, &running), S_OK);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(group->Add(briefWork, &queued), S_OK);
        auto limit = std::chrono::steady_clock::now() + 10s;
        // The first callback must be running before the group is destroyed, or it could be dropped
        // with the queued ones.
        while (running.entered == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        std::thread opener([&] {
            std::this_thread::sleep_for(200ms); // the destructor is waiting by then
            running.gate.open();
        });
        group.reset();
        // Checked before the join: finished is already 1 only if the reset waited for the
        // callback.
        EXPECT_EQ(running.finished, 1);
        opener.join();
    }
    EXPECT_EQ(queued.entered, 0);
}

TEST(ConcurrentCallbackGroup, StopDropsQueuedCallbacksAndReportsWhenTheRunningOnesEnd) {
    Probe running, queued;
    auto group = makeGroup(1);
    ASSERT_EQ(group->Add(succeedAfterGate, &running), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(group->Add(briefWork, &queued), S_OK);
    auto limit = std::chrono::steady_clock::now() + 10s;
    while (running.entered == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    // The gate is still closed, so the 20 ms run out. The second call shows that stopping can be
    // repeated to go on waiting.
    EXPECT_FALSE(group->Stop(20)) << "one callback still runs";
    running.gate.open();
    EXPECT_TRUE(group->Stop(10000));
    EXPECT_EQ(running.finished, 1);
    EXPECT_EQ(queued.entered, 0);
    group.reset(); // nothing left to wait for
}

TEST(ConcurrentCallbackGroup, SystemErrorsBecomeResultCodes) {
    // The low 16 bits of the code go under 0x80070000: 12 gives 0x8007000C, and 0x12345 keeps
    // 0x2345. Negative values pass unchanged, and 0 becomes E_FAIL so that it cannot read as
    // success.
    EXPECT_EQ(uint32_t(hresultFromSystemError(12)), 0x8007000Cu);
    EXPECT_EQ(uint32_t(hresultFromSystemError(0x12345)), 0x80072345u);
    EXPECT_EQ(hresultFromSystemError(-5), -5);
    EXPECT_EQ(hresultFromSystemError(0), E_FAIL);
}

} // namespace
