// One segment's scan: the copy of its bytes that a pool thread scans, and what the engine
// reported about it.
#pragma once

#include "scan/copy_budget.hpp"
#include "scan/match_record.hpp"
#include "scan/scanned_segment.hpp"
#include "scan/segment_copy.hpp"

#include <yara.h>

#include <atomic>
#include <cstdint>

struct ScanJob {
    // Copies the segment's bytes, start to end, into memory from budget (when given); on the
    // user-interface thread. Never empty.
    explicit ScanJob(ScannedSegment segment, CopyBudget *budget = nullptr);
    ~ScanJob();
    ScanJob(const ScanJob &) = delete;
    ScanJob &operator=(const ScanJob &) = delete;

    // Gives the copy's memory back to the budget (or frees it); once the engine is done with it.
    void releaseCopy();

    // Ends the job's scan at the engine's next check, or before it starts; from any thread.
    void cancel() { cancelRequested.store(true, std::memory_order_relaxed); }

    // printf-style text appended to messages; only on the thread that runs the job.
    void addMessage(const char *format, ...) __attribute__((format(printf, 2, 3)));

    const ScannedSegment segment;
    SegmentCopy bytes;                     // empty once the scan has returned
    qvector<MatchRecord> matches;          // in the order the callback found them
    qvector<qstring> messages;             // written to the output window after a successful scan
    int32_t result = ERROR_CALLBACK_ERROR; // the engine's result of the scan, once it returned
    std::atomic<bool> cancelRequested{false};

private:
    CopyBudget *budget_;
};

// The work group's callback: scans one job (the context). 0: the scan succeeded.
uint32_t runScanJob(void *context);

// The engine's scan callback; userData is the ScanJob.
int YaraScanCallback(YR_SCAN_CONTEXT *context, int message, void *messageData, void *userData);
