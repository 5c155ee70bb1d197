// Processor faults caught per thread with signal handlers and sigsetjmp/siglongjmp.
#include "platform/fault_guard.h"

#include <alloca.h>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <mutex>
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

// Size of the alternate signal stack that the outermost guard of a thread lends to the
// handler, so that a stack overflow inside a guard can still be caught.
size_t alternateStackSize() {
    long minimum = sysconf(_SC_MINSIGSTKSZ);
    size_t size = 32 * 1024;
    return minimum > 0 && size < size_t(minimum) * 4 ? size_t(minimum) * 4 : size;
}

// Sets memory as the thread's alternate signal stack when it has none, and puts the previous
// setting back at the end: outside guards the thread runs exactly as before. The memory lives
// in the outermost guard's own stack frame, above everything the guarded function uses, so
// nothing has to be freed when the thread ends.
class AlternateStackScope {
public:
    AlternateStackScope(void *memory, size_t size) {
        if (!memory || sigaltstack(nullptr, &previous_) != 0 || !(previous_.ss_flags & SS_DISABLE))
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = size;
        installed_ = sigaltstack(&stack, nullptr) == 0;
    }
    ~AlternateStackScope() {
        if (installed_)
            sigaltstack(&previous_, nullptr);
    }
    AlternateStackScope(const AlternateStackScope &) = delete;
    AlternateStackScope &operator=(const AlternateStackScope &) = delete;

private:
    stack_t previous_{};
    bool installed_ = false;
};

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
    size_t stackSize = innermostFrame ? 0 : alternateStackSize();
    AlternateStackScope alternateStack(stackSize ? alloca(stackSize) : nullptr, stackSize);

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
