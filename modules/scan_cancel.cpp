#include "modules/scan_cancel.hpp"

#include <yara.h>

#include <cstdint>

namespace {

thread_local const std::atomic<bool> *cancelFlag = nullptr;

} // namespace

ScanCancelScope::ScanCancelScope(const std::atomic<bool> &cancelRequested) {
    cancelFlag = &cancelRequested;
}

ScanCancelScope::~ScanCancelScope() {
    cancelFlag = nullptr;
}

extern "C" {

uint64_t __real_yr_stopwatch_elapsed_ns(YR_STOPWATCH *stopwatch);

// Every stopwatch read of the engine. Outside a scope the clock is read as usual.
__attribute__((visibility("hidden"))) uint64_t __wrap_yr_stopwatch_elapsed_ns(YR_STOPWATCH *stopwatch) {
    const std::atomic<bool> *flag = cancelFlag;
    if (!flag)
        return __real_yr_stopwatch_elapsed_ns(stopwatch);
    return flag->load(std::memory_order_relaxed) ? UINT64_MAX : 0;
}

} // extern "C"
