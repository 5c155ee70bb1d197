/*
 * Checks that a guard turns a processor fault into a failed call with a filled fault record, and
 * that it leaves other faults alone. Most tests raise a deliberate fault under a guard in this
 * process and compare the code, signal and address that come back. Faults outside a guard would
 * end the test program, so the last test runs it again as a child and looks at how that child
 * ended. Signal handlers belong to the process and alternate stacks to a thread, so tests that
 * change either put back what they found.
 */
#include "tests/platform/faults.hpp"

#include "platform/fault_guard.hpp"
#include "tests/support/process.hpp"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using testing_support::runProcess;

namespace {

struct FaultCase {
    const char *name;
    void (*fn)();
    uint32_t code;
    int signal;
};

// Tests pick entries by position: 0 is the null write and 1 the illegal instruction. Keep the
// order, and the count of four, in step with them.
const FaultCase faultCases[] = {
    {"null write", faults::writeNull, PLATFORM_FAULT_ACCESS_VIOLATION, SIGSEGV},
    {"illegal instruction", faults::illegalInstruction, PLATFORM_FAULT_ILLEGAL_INSTRUCTION, SIGILL},
    {"divide by zero", faults::divideByZero, PLATFORM_FAULT_INT_DIVIDE_BY_ZERO, SIGFPE},
    {"read past the file", faults::readBeyondFile, PLATFORM_FAULT_IN_PAGE_ERROR, SIGBUS},
};

// Runs fn under a guard; true when the fault it raised came back as expected.
bool caughtAs(const FaultCase &c) {
    platform::Fault fault{};
    // The record is read only after the guard reports a fault. The address must lie within the
    // first 256 bytes of the function's code, which shows that the faulting instruction was
    // recorded, not the address it tried to reach.
    return !platform::runGuarded(c.fn, &fault) && fault.code == c.code && fault.signal == c.signal &&
           faults::isInside(c.fn, fault.address);
}

} // namespace

TEST(FaultGuard, CatchesEachFaultWithItsCodeAndInstruction) {
    for (const FaultCase &c : faultCases) {
        platform::Fault fault{};
        EXPECT_FALSE(platform::runGuarded(c.fn, &fault)) << c.name;
        EXPECT_EQ(fault.code, c.code) << c.name;
        EXPECT_EQ(fault.signal, c.signal) << c.name;
        EXPECT_TRUE(faults::isInside(c.fn, fault.address)) << c.name << std::hex << " at 0x" << fault.address;
    }
}

TEST(FaultGuard, ReturnsNormallyAndAcceptsNoFaultRecord) {
    int calls = 0;
    platform::Fault fault{};
    EXPECT_TRUE(platform::runGuarded([&] { ++calls; }, &fault));
    EXPECT_EQ(calls, 1);
    // The C entry point returns 1 for a caught fault, even with a null record to store it in.
    EXPECT_EQ(platform_guard_call([](void *) { faults::writeNull(); }, nullptr, nullptr), 1);
}

TEST(FaultGuard, CatchesStackOverflowOnAnyThread) {
    platform::Fault fault{};
    bool returned = true;
    // An overflow leaves no room for a handler on the thread's own stack, so this can only pass if
    // the handler runs on an alternate one. The flag starts as true so that a missing assignment
    // fails the test.
    std::thread([&] { returned = platform::runGuarded(faults::overflowStack, &fault); }).join();
    EXPECT_FALSE(returned);
    EXPECT_EQ(fault.code, PLATFORM_FAULT_ACCESS_VIOLATION);
    // The thread's guards still work after the overflow.
    std::thread([&] { EXPECT_TRUE(caughtAs(faultCases[0])); }).join();
}

namespace {

void *alternateStack() {
    stack_t current{};
    sigaltstack(nullptr, &current);
    // Null stands for a thread without an alternate stack.
    return current.ss_flags & SS_DISABLE ? nullptr : current.ss_sp;
}

// Takes away the thread's alternate stack (a sanitizer gives every thread one) while it lives,
// or sets its own, and puts the thread's first one back at the end.
class ThreadStack {
public:
    // Without arguments the thread is left with no alternate stack; with a buffer it gets that
    // one. The stack in use is saved first, because the second call replaces it. Create and
    // destroy the object on the same thread, since the setting is per thread.
    explicit ThreadStack(void *own = nullptr, size_t size = 0) {
        sigaltstack(nullptr, &first_);
        stack_t stack{};
        stack.ss_sp = own;
        stack.ss_size = size;
        stack.ss_flags = own ? 0 : SS_DISABLE;
        sigaltstack(&stack, nullptr);
    }
    ~ThreadStack() {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(first_.ss_flags & SS_DISABLE ? &off : &first_, nullptr);
    }

private:
    stack_t first_{};
};

} // namespace

// A thread's first guard sets up its alternate stack, which later guards use as it is (an
// overflow in each); a thread that has a stack of its own keeps it.
TEST(FaultGuard, SetsUpTheAlternateStackOncePerThread) {
    std::thread([] {
        ThreadStack none;
        ASSERT_EQ(alternateStack(), nullptr);
        void *first = nullptr;
        for (int call = 0; call < 3; ++call) {
            platform::Fault fault{};
            EXPECT_FALSE(platform::runGuarded(faults::overflowStack, &fault)) << call;
            EXPECT_EQ(fault.code, PLATFORM_FAULT_ACCESS_VIOLATION) << call;
            void *now = alternateStack();
            EXPECT_NE(now, nullptr);
            if (call == 0)
                first = now;
            // Trivially true on the first pass, which records the address; passes 1 and 2 carry
            // the check.
            EXPECT_EQ(now, first) << "the same stack, not one per call";
        }
    }).join();
    std::thread([] {
        // Static, so the buffer takes no room on the thread's stack and outlives the thread that
        // uses it.
        static char own[64 * 1024];
        ThreadStack mine(own, sizeof own);
        EXPECT_TRUE(caughtAs(faultCases[0]));
        EXPECT_EQ(alternateStack(), own);
    }).join();
}

TEST(FaultGuard, NestedFramesEachCatchTheirOwnFaults) {
    platform::Fault outer{}, inner{};
    bool innerReturned = true;
    // Three faults in turn: the inner guard takes the division, a second inner guard the null
    // write, and the illegal instruction, raised with only the outer guard open, goes to that one.
    bool outerReturned = platform::runGuarded(
        [&] {
            innerReturned = platform::runGuarded(faults::divideByZero, &inner);
            EXPECT_TRUE(caughtAs(faultCases[0])); // a sibling frame after the caught one
            faults::illegalInstruction();
        },
        &outer);
    EXPECT_FALSE(innerReturned);
    EXPECT_EQ(inner.code, PLATFORM_FAULT_INT_DIVIDE_BY_ZERO);
    EXPECT_FALSE(outerReturned);
    EXPECT_EQ(outer.code, PLATFORM_FAULT_ILLEGAL_INSTRUCTION);
}

TEST(FaultGuard, LetsExceptionsThroughAndStaysUsable) {
    platform::Fault fault{};
    EXPECT_THROW(platform::runGuarded([] { throw std::runtime_error("through"); }, &fault),
                 std::runtime_error);
    // The guard left by the exception must not get in the way of a later one catching its own
    // fault.
    EXPECT_TRUE(caughtAs(faultCases[1]));
}

TEST(FaultGuard, ManyThreadsFaultingAtOnceGetTheirOwnFaults) {
    constexpr int threadCount = 8;
    constexpr int rounds = 200;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < rounds; ++i) {
                // Shifts the case by thread and round: thread 3 in round 2 takes entry (3 + 2) % 4
                // = 1. In the same round number the eight threads cover each fault twice, so a
                // record mixed up between threads shows as a wrong code.
                const FaultCase &c = faultCases[(t + i) % 4];
                platform::Fault fault{};
                // Each caught fault is followed by a guarded call that does nothing, which must
                // not report the earlier fault.
                bool fine = caughtAs(c) && platform::runGuarded([] {}, &fault);
                if (!fine)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FaultGuard, WorksWhenALaterHandlerChainsToIt) {
    // Static because the handler below must convert to a plain function pointer, so it cannot
    // capture locals.
    static struct sigaction guardAction;
    static std::atomic<int> laterCalls;
    // Statics keep their value when the test is repeated in one process.
    laterCalls = 0;
    platform::Fault fault{};
    platform::runGuarded([] {}, &fault); // our handlers first
    struct sigaction later {};
    later.sa_flags = SA_SIGINFO;
    later.sa_sigaction = [](int sig, siginfo_t *info, void *context) {
        ++laterCalls;
        guardAction.sa_sigaction(sig, info, context);
    };
    // Saves the guard's action for the handler to call and for restoring later. This works only
    // because the empty guarded call above has already installed it.
    sigaction(SIGSEGV, &later, &guardAction);
    bool caught = caughtAs(faultCases[0]);
    // Restored before the checks, so that later tests meet the guard's own handler again.
    sigaction(SIGSEGV, &guardAction, nullptr);
    EXPECT_TRUE(caught);
    EXPECT_EQ(laterCalls.load(), 1);
}

TEST(FaultGuard, FaultsOutsideEveryFrameEndTheProcessAsWithoutTheGuard) {
    struct ChildCase {
        const char *mode;
        int signal;   // 0: exits
        int exitCode; // when it exits
        const char *out;
    };
    // A child that outlives its fault prints a "survived" line and exits with 0, so the empty
    // output and the signal both rule that out. An ignored SIGSEGV still kills, as the kernel does
    // not let a thread ignore a fault it raised itself. Only the earlier handler ends its child by
    // an exit, with 42.
    const ChildCase cases[] = {
        {"unguarded-segv", SIGSEGV, -1, ""},
        {"unguarded-ill", SIGILL, -1, ""},
        {"unguarded-fpe", SIGFPE, -1, ""},
        {"unguarded-bus", SIGBUS, -1, ""},
        {"fault-after-exception", SIGSEGV, -1, ""},
        {"unguarded-while-other-thread-guarded", SIGSEGV, -1, ""},
        {"ignored-segv", SIGSEGV, -1, ""},
        {"bad-fault-pointer", SIGSEGV, -1, ""},
        {"previous-handler", 0, 42, "previous handler\n"},
    };
    for (const ChildCase &c : cases) {
        // The variable makes the child run its mode during static initialisation, before any test
        // starts, so it never reaches this test again.
        auto result = runProcess({selfPath()}, {{CHILD_MODE_VARIABLE, c.mode}}, 30);
        EXPECT_EQ(result.signal, c.signal) << c.mode;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.mode;
        EXPECT_EQ(result.out, c.out) << c.mode;
    }
}
