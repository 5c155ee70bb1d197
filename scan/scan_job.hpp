// One segment's scan: the copy of its bytes that a pool thread scans, and what the engine
// reported about it.
#pragma once

#include "scan/copy_budget.hpp"
#include "scan/scan.hpp"
#include "scan/scanned_segment.hpp"
#include "scan/segment_copy.hpp"

#include <yara.h>

#include <atomic>
#include <cstdint>
#include <list>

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

// The work group's callback: scans one job (the context) with compiledRules. 0: the scan
// succeeded. Reads compiledRules; writes the job.
uint32_t runScanJob(void *context);

// The engine's scan callback; userData is the ScanJob. Reads verboseMessages; writes the job's
// matches and messages.
int YaraScanCallback(YR_SCAN_CONTEXT *context, int message, void *messageData, void *userData);

// Gathering the jobs' records into matchList, on the user-interface thread once every job has
// finished. Each writes matchList.
// Grows matchList's storage once for every record of the jobs, so the appends never move it.
void reserveMatchList(const std::list<ScanJob> &jobs);
// Appends the job's records at the end of matchList, in the job's order.
void appendJobMatches(const ScanJob &job);
// Ascending by address as unsigned values; equal addresses in no defined order.
void sortMatchList();
