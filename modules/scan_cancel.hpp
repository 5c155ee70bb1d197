// A cancel point inside a running scan. The engine reads its stopwatch while it matches and while
// it evaluates conditions, whenever the scan has a time-out; the link wraps that read
// (-Wl,--wrap=yr_stopwatch_elapsed_ns). A scan run under a ScanCancelScope reads its stopwatch
// as 0 until the scope's flag is raised, and from then on as past any time-out: the engine then
// ends it with ERROR_SCAN_TIMEOUT at its next check. Nothing of the engine's scanner is written
// from another thread.
#pragma once

#include <atomic>
#include <climits>

// The time-out a scan with a cancel point is given: it only makes the engine check its
// stopwatch, which never reaches it by itself.
constexpr int SCAN_CANCEL_POINT_TIMEOUT = INT_MAX;

// Makes cancelRequested this thread's cancel flag while it lives; scopes do not nest.
class ScanCancelScope {
public:
    explicit ScanCancelScope(const std::atomic<bool> &cancelRequested);
    ~ScanCancelScope();
    ScanCancelScope(const ScanCancelScope &) = delete;
    ScanCancelScope &operator=(const ScanCancelScope &) = delete;
};
