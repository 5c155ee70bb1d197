// Processor faults caught per thread with signal handlers and sigsetjmp/siglongjmp.
#include "platform/fault_guard.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

struct GuardFrame {
    sigjmp_buf jump;
    GuardFrame *outer;
    platform_fault fault;
    volatile sig_atomic_t popped;
};

constexpr int GUARDED_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int SIGNAL_COUNT = sizeof GUARDED_SIGNALS / sizeof GUARDED_SIGNALS[0];

// What was installed before us, chained to for faults outside any frame.
struct sigaction previousActions[SIGNAL_COUNT];
std::once_flag handlersInstalled;

// Frames active on all threads: lets the handler skip thread-local storage entirely when
// no guard is running anywhere.
std::atomic<int> activeFrames{0};

// Initial-exec: read from the signal handler, so it must never need a lazy allocation.
__attribute__((tls_model("initial-exec"))) thread_local GuardFrame *innermostFrame = nullptr;

// Size of the alternate signal stack that a thread's first guard lends to the handler, so that
// a stack overflow inside a guard can still be caught.
size_t alternateStackSize() {
    long minimum = sysconf(_SC_MINSIGSTKSZ);
    size_t size = 32 * 1024;
    return minimum > 0 && size < size_t(minimum) * 4 ? size_t(minimum) * 4 : size;
}

// The alternate stack is set up once per thread, at its first guard, when the thread has none,
// and kept: guarded calls come by the thousand (one per engine callback), and setting it in each
// cost two system calls. It is freed when the thread ends (the key's destructor), or, for the
// thread that unloads this module, at the unload.
// The key's destructor is the C library's free, not code of this module: a pool thread that its
// pool has already seen finish still runs its key destructors on the way out, and by then this
// module may be unloaded. The stack stays set while it is freed; the signals it serves are the
// thread's own faults, and the thread runs nothing of ours any more.
pthread_key_t stackKey;
bool stackKeyMade = false;
__attribute__((tls_model("initial-exec"))) thread_local bool stackChecked = false;
__attribute__((tls_model("initial-exec"))) thread_local void *ownStack = nullptr;

// Takes the stack off the thread when it is still the one set, and frees it.
void dropAlternateStack(void *memory) {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory && !(current.ss_flags & SS_ONSTACK)) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        std::free(memory);
    } // otherwise it may still be in use: it stays
}

void ensureAlternateStack() {
    stackChecked = true;
    stack_t current{};
    if (!stackKeyMade || sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return; // the thread has a stack of its own: that one serves
    size_t size = alternateStackSize();
    void *memory = std::malloc(size);
    if (!memory)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0 || pthread_setspecific(stackKey, memory) != 0) {
        dropAlternateStack(memory);
        return;
    }
    ownStack = memory;
}

int signalIndex(int sig) {
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        if (GUARDED_SIGNALS[i] == sig)
            return i;
    return -1;
}

uint32_t faultCode(int sig, const siginfo_t *info) {
    switch (sig) {
    case SIGSEGV:
        return PLATFORM_FAULT_ACCESS_VIOLATION;
    case SIGBUS:
        return PLATFORM_FAULT_IN_PAGE_ERROR;
    case SIGILL:
        return PLATFORM_FAULT_ILLEGAL_INSTRUCTION;
    default:
        if (info->si_code == FPE_INTDIV)
            return PLATFORM_FAULT_INT_DIVIDE_BY_ZERO;
        if (info->si_code == FPE_INTOVF)
            return PLATFORM_FAULT_INT_OVERFLOW;
        return PLATFORM_FAULT_FLOAT_INVALID;
    }
}

// The faulting instruction; si_addr is the data address for memory faults.
uint64_t faultAddress(const siginfo_t *info, const void *context) {
    const ucontext_t *uc = static_cast<const ucontext_t *>(context);
    (void)info;
#if defined(__x86_64__)
    return uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return uint64_t(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
    return uint64_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return uint64_t(uintptr_t(info->si_addr)); // no portable instruction pointer
#endif
}

// A fault the processor raised, or a signal the process sent itself (raise, tgkill): only
// those belong to the thread that got them. Signals from other processes are chained.
bool isOwnFault(const siginfo_t *info) {
    return info->si_code > 0 || info->si_pid == getpid();
}

void resetToDefault(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
}

// Does what the disposition before ours would have done.
void chainToPrevious(int sig, siginfo_t *info, void *context) {
    int index = signalIndex(sig);
    struct sigaction &previous = previousActions[index];
    bool fromKernel = info->si_code > 0;
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_flags & SA_RESETHAND)
            resetToDefault(sig);
        previous.sa_sigaction(sig, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN && !fromKernel)
        return;
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        // The kernel kills for an ignored processor fault too. Returning re-runs the faulting
        // instruction; a sent signal is sent again, to be delivered once we return.
        resetToDefault(sig);
        if (!fromKernel)
            raise(sig);
        return;
    }
    if (previous.sa_flags & SA_RESETHAND)
        resetToDefault(sig);
    previous.sa_handler(sig);
}

void onFault(int sig, siginfo_t *info, void *context) {
    int savedErrno = errno;
    if (activeFrames.load(std::memory_order_relaxed) > 0 && isOwnFault(info)) {
        GuardFrame *frame = innermostFrame;
        if (frame) {
            // Popped before the jump: a fault while the caller reports it is not this frame's.
            innermostFrame = frame->outer;
            frame->popped = 1;
            activeFrames.fetch_sub(1, std::memory_order_relaxed);
            frame->fault.code = faultCode(sig, info);
            frame->fault.address = faultAddress(info, context);
            frame->fault.signal = sig;
            siglongjmp(frame->jump, 1);
        }
    }
    chainToPrevious(sig, info, context);
    errno = savedErrno;
}

void installHandlers() {
    stackKeyMade = pthread_key_create(&stackKey, std::free) == 0;
    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SIGNAL_COUNT; ++i)
        sigaction(GUARDED_SIGNALS[i], &action, &previousActions[i]);
}

// When the module that holds the handler is unloaded, the dispositions from before come back,
// so that no signal is ever delivered into code that is gone. A handler installed over ours
// stays, as it may chain to ours.
struct HandlerRemoval {
    ~HandlerRemoval() {
        // No thread may run the key's destructor once the code is gone; the stacks of threads
        // still running stay, as their memory does.
        if (stackKeyMade) {
            pthread_key_delete(stackKey);
            if (ownStack)
                dropAlternateStack(ownStack);
        }
        for (int i = 0; i < SIGNAL_COUNT; ++i) {
            struct sigaction current {};
            if (sigaction(GUARDED_SIGNALS[i], nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) &&
                current.sa_sigaction == onFault)
                sigaction(GUARDED_SIGNALS[i], &previousActions[i], nullptr);
        }
    }
} handlerRemoval;

void pushFrame(GuardFrame *frame) {
    frame->outer = innermostFrame;
    frame->popped = 0;
    activeFrames.fetch_add(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    innermostFrame = frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// Pops the frame on every way out that the handler did not take: return and exceptions.
struct FramePop {
    GuardFrame *frame;
    ~FramePop() {
        if (frame->popped)
            return;
        innermostFrame = frame->outer;
        frame->popped = 1;
        activeFrames.fetch_sub(1, std::memory_order_relaxed);
    }
};

} // namespace

extern "C" int platform_guard_call(void (*fn)(void *ctx), void *ctx, platform_fault *fault) {
    std::call_once(handlersInstalled, installHandlers);
    if (!stackChecked)
        ensureAlternateStack();

    GuardFrame frame;
    frame.popped = 1;
    FramePop pop{&frame};
    if (sigsetjmp(frame.jump, 1) != 0) {
        if (fault)
            *fault = frame.fault;
        return 1;
    }
    pushFrame(&frame);
    fn(ctx);
    return 0;
}
