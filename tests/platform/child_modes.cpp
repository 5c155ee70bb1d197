// When CHILD_MODE_VARIABLE is set, this program does that one thing before any test runs and
// ends: how a fault outside every guard ends the process can only be seen from outside.
#include "tests/platform/faults.hpp"

#include "platform/fault_guard.hpp"
#include "platform/system.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

void installGuardHandlers() {
    platform::Fault fault;
    platform::runGuarded([] {}, &fault);
}

void previousHandler(int, siginfo_t *, void *) {
    const char text[] = "previous handler\n";
    write(STDOUT_FILENO, text, sizeof text - 1);
    _exit(42);
}

void runMode(const std::string &mode) {
    if (mode == "unguarded-segv" || mode == "unguarded-ill" || mode == "unguarded-fpe" ||
        mode == "unguarded-bus") {
        installGuardHandlers();
        if (mode == "unguarded-segv")
            faults::writeNull();
        else if (mode == "unguarded-ill")
            faults::illegalInstruction();
        else if (mode == "unguarded-fpe")
            faults::divideByZero();
        else
            faults::readBeyondFile();
    } else if (mode == "fault-after-exception") {
        platform::Fault fault;
        try {
            platform::runGuarded([] { throw std::runtime_error("out"); }, &fault);
        } catch (const std::runtime_error &) {
        }
        faults::writeNull();
    } else if (mode == "unguarded-while-other-thread-guarded") {
        // A guard held open on another thread must not claim this thread's fault.
        std::thread guarded([] {
            platform::Fault fault;
            platform::runGuarded([] { pause(); }, &fault);
        });
        guarded.detach();
        usleep(50 * 1000);
        faults::writeNull();
    } else if (mode == "previous-handler") {
        struct sigaction action {};
        action.sa_sigaction = previousHandler;
        action.sa_flags = SA_SIGINFO;
        sigaction(SIGSEGV, &action, nullptr);
        installGuardHandlers();
        faults::writeNull();
    } else if (mode == "ignored-segv") {
        signal(SIGSEGV, SIG_IGN);
        installGuardHandlers();
        faults::writeNull();
    } else if (mode == "bad-fault-pointer") {
        // Storing the fault faults again: that must end the process, not loop.
        platform_guard_call([](void *) { faults::writeNull(); }, nullptr,
                            reinterpret_cast<platform_fault *>(16));
    } else if (mode == "processors") {
        std::printf("%u\n", platform::logicalProcessorCount());
        return;
    } else if (mode == "debug-output") {
        platform::debugOutput("first line\nsecond");
        return;
    }
    std::printf("survived %s\n", mode.c_str());
}

const bool childModeRan = [] {
    const char *mode = std::getenv(CHILD_MODE_VARIABLE);
    if (!mode)
        return false;
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    runMode(mode);
    std::fflush(stdout);
    _exit(0);
}();

} // namespace
