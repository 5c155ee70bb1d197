// The fault points of the test copy of the plug-in: QUARRY_FAULT_INJECT=POINT[:KIND], read once,
// fires at the first pass through POINT only, so that the next run of the session works.
#include "platform/fault_injection.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace {

struct Injection {
    std::string point;
    std::string kind = "fault";
    std::atomic<bool> fired{false};

    Injection() {
        const char *value = std::getenv("QUARRY_FAULT_INJECT");
        if (!value)
            return;
        point = value;
        size_t colon = point.find(':');
        if (colon != std::string::npos) {
            kind = point.substr(colon + 1);
            point.resize(colon);
        }
    }
};

Injection &injection() {
    static Injection once;
    return once;
}

} // namespace

// The fault is the point: no sanitizer may report it first.
extern "C" __attribute__((no_sanitize("address", "undefined"))) void quarry_fault_point(const char *point,
                                                                                        int mayThrow) {
    Injection &wanted = injection();
    if (wanted.point.empty() || wanted.point != point || wanted.fired.exchange(true))
        return;
    if (mayThrow && wanted.kind == "exception")
        throw std::runtime_error("injected fault");
    if (mayThrow && wanted.kind == "alloc")
        throw std::bad_alloc();
    // A store to an unmapped page: the processor raises the fault, as a wild pointer would.
    volatile std::uintptr_t unmapped = 16;
    *reinterpret_cast<volatile int *>(unmapped) = 1;
}
