#include "scan/scan_job.hpp"

#include "modules/scan_cancel.hpp"
#include "platform/fault_injection.h"
#include "platform/printable_text.hpp"
#include "plugin/guard.hpp"
#include "plugin/state.hpp"
#include "sdk/bytes.hpp"

#include <cstdarg>
#include <cstdio>

namespace {

SegmentCopy copyFor(const ScannedSegment &segment, CopyBudget *budget) {
    uint64_t size = uint64_t(segment.end - segment.start);
    return budget ? budget->take(size) : SegmentCopy(size_t(size));
}

} // namespace

ScanJob::ScanJob(ScannedSegment segment_, CopyBudget *budget)
    : segment(std::move(segment_)), bytes(copyFor(segment, budget)), budget_(budget) {
    try {
        bytes.fill(segment.start);
    } catch (...) {
        releaseCopy();
        throw;
    }
}

ScanJob::~ScanJob() {
    releaseCopy();
}

void ScanJob::releaseCopy() {
    if (budget_)
        budget_->giveBack(bytes);
    else
        bytes.release();
}

void ScanJob::addMessage(const char *format, ...) {
    va_list measure, write;
    va_start(measure, format);
    va_copy(write, measure);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    qstring text;
    if (length > 0) {
        text.resize(size_t(length));
        vsnprintf(text.begin(), size_t(length) + 1, format, write);
    }
    va_end(write);
    messages.push_back(std::move(text));
}

namespace {

// The copy goes as soon as the scan is over, whether it returned or threw. (A processor fault
// unwinds nothing: that copy lives until the job is destroyed.)
struct CopyRelease {
    ScanJob &job;
    ~CopyRelease() { job.releaseCopy(); }
};

} // namespace

uint32_t runScanJob(void *context) {
    auto *job = static_cast<ScanJob *>(context);
    CopyRelease release{*job};
    QUARRY_FAULT_POINT("work-item");
    // The time-out only gives the engine its checks, where a cancel ends the scan.
    ScanCancelScope cancelPoint(job->cancelRequested);
    // The engine's own fault handling swaps process-wide signal handlers per scan, which is not
    // safe with several scans at once; the copies need none of it and our guards report faults.
    job->result = yr_rules_scan_mem(compiledRules, job->bytes.data(), job->bytes.size(),
                                    SCAN_FLAGS_REPORT_RULES_MATCHING | SCAN_FLAGS_NO_TRYCATCH,
                                    YaraScanCallback, job, SCAN_CANCEL_POINT_TIMEOUT);
    return job->result != ERROR_SUCCESS ? 1 : 0;
}

namespace {

void recordMatches(YR_SCAN_CONTEXT *context, YR_RULE *rule, ScanJob *job) {
    YR_STRING *string;
    YR_MATCH *match;
    yr_rule_strings_foreach(rule, string) {
        yr_string_matches_foreach(context, string, match) { // skips matches of private strings
            QUARRY_FAULT_POINT("match-append");
            job->matches.push_back({rule, ea_t(job->segment.start + ea_t(match->offset))});
        }
    }
}

void handleMessage(YR_SCAN_CONTEXT *context, int message, void *messageData, ScanJob *job) {
    QUARRY_FAULT_POINT("scan-callback");
    switch (message) {
    case CALLBACK_MSG_RULE_MATCHING:
        recordMatches(context, static_cast<YR_RULE *>(messageData), job);
        break;
    case CALLBACK_MSG_TOO_MANY_MATCHES: {
        const auto *string = static_cast<YR_STRING *>(messageData);
        job->addMessage("* Warning: Rule \"%s\" exceeded max match count *\n",
                        context->rules->rules_table[string->rule_idx].identifier);
        break;
    }
    case CALLBACK_MSG_CONSOLE_LOG:
        if (verboseMessages)
            job->addMessage("Console: \"%s\"\n",
                            platform::printable(static_cast<const char *>(messageData)).c_str());
        break;
    default: // module imports get no data
        break;
    }
}

} // namespace

int YaraScanCallback(YR_SCAN_CONTEXT *context, int message, void *messageData, void *userData) {
    auto *job = static_cast<ScanJob *>(userData);
    auto report = [job](const char *format, const char *text = "") {
        try {
            if (job)
                job->addMessage(format, text);
        } catch (...) { // out of memory again: the scan still ends with the callback error
        }
    };
    bool completed = guardedCall([&] { handleMessage(context, message, messageData, job); },
                                 "YaraScanCallback(): ** C++ exception: \"%s\" **\n",
                                 "YaraScanCallback(): ** General C exception **\n", report);
    return completed ? CALLBACK_CONTINUE : CALLBACK_ERROR;
}
