#include "scan/scan.hpp"

#include "platform/printable_text.hpp"
#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/formatters.hpp"
#include "plugin/guard.hpp"
#include "plugin/state.hpp"
#include "scan/concurrent_callback_group.hpp"
#include "scan/copy_budget.hpp"
#include "scan/scan_job.hpp"
#include "sdk/segments.hpp"
#include "ui/cancel_notice.hpp"
#include "ui/wait_box.hpp"

#include <list>
#include <memory>
#include <optional>

namespace {

constexpr unsigned POLL_INTERVAL_MS = 50;

// Set by the cancel test once the user has cancelled this scan.
bool scanCancelled = false;

// Cheap unless a wait-box update is due.
bool userCancelled() {
    if (WaitBox::isUpdateDue() && WaitBox::updateAndPoll(0))
        scanCancelled = true;
    return scanCancelled;
}

// After a cancel or a failure: the jobs that have not started are dropped and the running
// ones ended at the engine's next check and waited for with the host's events pumped, so that
// its window stays alive and can be quit; a cancel shows itself meanwhile.
void endRunningJobs(std::list<ScanJob> &jobList, ConcurrentCallbackGroup &group) {
    std::optional<CancelNotice> notice;
    if (scanCancelled)
        notice.emplace();
    for (ScanJob &job : jobList)
        job.cancel();
    while (!group.Stop(POLL_INTERVAL_MS))
        WaitBox::processIdaEvents();
}

void printSegmentLine(const ScannedSegment &segment, const qstring &rawClass) {
    // Names come from the input file.
    std::string name = platform::printable(segment.name.c_str()),
                segmentClass = platform::printable(rawClass.c_str());
    char size[BYTESIZE_TEXT_SIZE];
    formatByteSize(uint64_t(segment.end - segment.start), size);
#ifdef __EA64__
    consoleMessage(" \"%s\", %s, %014llX - %014llX, %s\n", name.c_str(), segmentClass.c_str(),
                   static_cast<unsigned long long>(segment.start),
                   static_cast<unsigned long long>(segment.end), size);
#else
    consoleMessage(" \"%s\", %s, %08X - %08X, %s\n", name.c_str(), segmentClass.c_str(),
                   unsigned(segment.start), unsigned(segment.end), size);
#endif
}

uint32_t scanThreadCount() {
    if (!singleThreaded) {
        unsigned processors = platform::logicalProcessorCount();
        if (processors != 1) {
            consoleMessage("\nQuarry: Using up to %u logical core threads for scanning.\n", processors);
            return processors;
        }
    }
    consoleMessage("\nQuarry: Using single threaded scanning.\n");
    return 1;
}

// The average size of the copies the walk will make.
uint64_t averageCopyBytes() {
    uint64_t total = 0, copies = 0;
    for (int index = 0, count = get_segm_qty(); index < count; ++index) {
        const segment_t *segment = getnseg(index);
        if (segment && isScannedSegmentType(segment->type) && segment->end_ea != segment->start_ea) {
            total += uint64_t(segment->end_ea - segment->start_ea);
            ++copies;
        }
    }
    return copies ? total / copies : 0;
}

enum class Room { Made, Cancelled, GroupFailed };

// Waits until a copy of size bytes fits the budget, testing for a cancel as the scan does.
Room waitForRoom(CopyBudget &budget, uint64_t size, ConcurrentCallbackGroup &group) {
    while (!budget.admits(size)) {
        if (userCancelled())
            return Room::Cancelled;
        // A job ended by a processor fault never gives its copy back, and once a job has failed
        // the scan fails whatever the rest of the segments hold.
        int32_t errors = 0;
        if (group.Poll(errors) == E_FAIL && errors > 0)
            return Room::GroupFailed;
        budget.waitForRoom(size, POLL_INTERVAL_MS);
    }
    return Room::Made;
}

// Copies the segment into a new job and hands it to the group. False: the group refused it.
bool addJob(std::list<ScanJob> &jobList, ScannedSegment segment, ConcurrentCallbackGroup &group,
            CopyBudget &budget) {
    jobList.emplace_back(std::move(segment), &budget);
    HRESULT added = group.Add(runScanJob, &jobList.back());
    if (added == S_OK)
        return true;
    char reason[ERROR_TEXT_SIZE];
    consoleMessage("** ConcurrentCallbackGroup::Add() failed! Reason: \"%s\" **\n",
                   errorText(uint32_t(added), reason));
    return false;
}

// Copies every scannable segment into a job and hands it to the group, each once the copies
// alive leave room for it. When a wait for room finds a job failed, the segments after it are
// listed but get no job. False: failed or cancelled.
bool walkSegments(std::list<ScanJob> &jobList, ConcurrentCallbackGroup &group, CopyBudget &budget) {
    consoleMessage("Walking segments:\n");
    WaitBox::processIdaEvents();
    clearMatchList();
    int count = get_segm_qty();
    bool failed = false;
    for (int index = 0; index < count; ++index) {
        ScannedSegment segment;
        qstring segmentClass;
        {
            // The host's object only until the events are pumped.
            const segment_t *found = getnseg(index);
            if (!found)
                continue;
            segment = copyOfSegment(*found);
            get_segm_class(&segmentClass, found);
        }
        if (!isScannedSegmentType(segment.type))
            continue;
        printSegmentLine(segment, segmentClass);
        WaitBox::processIdaEvents();
        if (segment.start == segment.end)
            continue;

        if (!failed) {
            Room room = waitForRoom(budget, uint64_t(segment.end - segment.start), group);
            if (room == Room::Cancelled)
                return false;
            failed = room == Room::GroupFailed;
            if (!failed && !addJob(jobList, std::move(segment), group, budget))
                return false;
        }
        if (userCancelled())
            return false;
    }
    return true;
}

// Polls until every job has finished. False: a job failed, none was started, or cancelled.
bool waitForJobs(ConcurrentCallbackGroup &group) {
    consoleMessage("\nScanning:\n");
    WaitBox::processIdaEvents();
    // Each pause ends early when the last job ends, so the scan's end is seen at once.
    group.Wait(POLL_INTERVAL_MS);
    for (;;) {
        if (userCancelled())
            return false;
        group.Wait(POLL_INTERVAL_MS);
        int32_t errors = 0;
        HRESULT polled = group.Poll(errors);
        if (polled == E_PENDING)
            continue;
        if (polled == S_OK)
            return true;
        char reason[ERROR_TEXT_SIZE];
        consoleMessage(
            "** ConcurrentCallbackGroup::Poll() scanning failed! HR: 0x%X \"%s\", Total errors: %d **\n",
            uint32_t(polled), errorText(uint32_t(polled), reason), errors);
        return false;
    }
}

// One line per job with its buffered messages; every job's matches into matchList.
void reportAndMerge(std::list<ScanJob> &jobList) {
    reserveMatchList(jobList);
    unsigned number = 0;
    for (ScanJob &job : jobList) {
        consoleMessage(" [%u] \"%s\"", number++, platform::printable(job.segment.name.c_str()).c_str());
        if (!job.matches.empty()) {
            char count[COUNT_TEXT_SIZE];
            consoleMessage(", %s matches\n", formatCount(job.matches.size(), count));
            WaitBox::processIdaEvents();
            appendJobMatches(job);
        } else {
            consoleMessage("\n");
        }
        if (!job.messages.empty()) {
            for (const qstring &text : job.messages)
                consoleMessage("%s", text.c_str());
            consoleMessage(" \n");
        }
        WaitBox::processIdaEvents();
    }
    WaitBox::updateAndPoll(0); // complete: a cancel pressed now no longer counts
    consoleMessage("\n");
    sortMatchList();
    matchListChanged();
    WaitBox::updateAndPoll(0);
}

int scan(std::list<ScanJob> &jobList, std::unique_ptr<ConcurrentCallbackGroup> &group, CopyBudget &budget) {
    uint32_t threads = scanThreadCount();
    budget.setLimit(copyBudgetBytes(threads, averageCopyBytes(), memoryLeft()), threads + 1);
    HRESULT created = E_FAIL;
    group = std::make_unique<ConcurrentCallbackGroup>(created, threads);
    if (created != S_OK) {
        char reason[ERROR_TEXT_SIZE];
        consoleMessage("** ConcurrentCallbackGroup() create failed! Reason: \"%s\" **\n",
                       errorText(uint32_t(created), reason));
        return 1;
    }
    if (!segmentCopiesFit() || !walkSegments(jobList, *group, budget))
        return 1;
    budget.stopTaking();
    if (!waitForJobs(*group))
        return 1;
    reportAndMerge(jobList);
    return 0;
}

} // namespace

bool isScannedSegmentType(uchar type) {
    switch (type) {
    case SEG_XTRN:
    case SEG_GRP:
    case SEG_NULL:
    case SEG_UNDF:
    case SEG_ABSSYM:
    case SEG_COMM:
    case SEG_IMEM:
        return false;
    default:
        return true;
    }
}

int ScanSegments() {
    // Declared before the group so that the jobs outlive it on every path, and the budget
    // before the jobs, which give their copies back to it: it frees that memory as it goes.
    CopyBudget budget;
    std::list<ScanJob> jobList;
    std::unique_ptr<ConcurrentCallbackGroup> group;
    int result = 1;
    scanCancelled = false;
    if (!guardedCall([&] { result = scan(jobList, group, budget); },
                     "ScanSegments(): ** C++ exception: \"%s\" **\n",
                     "ScanSegments(): ** General C exception **\n", ConsoleReport()))
        result = 1;

    if (result != 0)
        clearMatchList();
    if (group) {
        if (result != 0)
            endRunningJobs(jobList, *group);
        if (verboseMessages)
            consoleMessage("Destructing ConcurrentCallbackGroup object.\n");
        group.reset(); // waits for the running jobs
    }
    WaitBox::processIdaEvents();
    jobList.clear();
    return result;
}
