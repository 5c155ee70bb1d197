/*
 * Breaks a scan of the open database into copy, scan, merge, sort and comments, times each step by
 * itself, and then times the whole scan phase with one thread and with all of them. The steps run
 * in that order because each needs what the one before left: the jobs carry the copies and their
 * matches, and merge moves these into the shared matchList, which sorting and the comments then
 * work on. The table gets the medians over all runs, without targets.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "host/kernel/session.hpp"
#include "results/results.hpp"
#include "scan/concurrent_callback_group.hpp"
#include "scan/scan_job.hpp"
#include "sdk/bytes.hpp"

#include <chrono>
#include <list>
#include <thread>

namespace bench {

namespace {

// The group receives plain pointers to the jobs, so the list must stay alive and unchanged until
// Poll stops answering E_PENDING. The short sleep keeps the wait from adding much to the measured
// time.
void scanWithGroup(std::list<ScanJob> &jobs, uint32_t threads) {
    HRESULT created = E_FAIL;
    ConcurrentCallbackGroup group(created, threads);
    for (ScanJob &job : jobs)
        group.Add(runScanJob, &job);
    int32_t errors = 0;
    while (group.Poll(errors) == E_PENDING)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void merge(const std::list<ScanJob> &jobs) {
    // Drops what an earlier scan left, so that the list holds the matches of these jobs alone.
    matchList.clear();
    reserveMatchList(jobs);
    for (const ScanJob &job : jobs)
        appendJobMatches(job);
}

// Takes the marks off again, so that every run of the comments step writes all of them.
void removeMarks() {
    host::Session &session = *host::Session::current();
    session.store().begin();
    for (const MatchRecord &match : matchList) {
        // A match may begin in the middle of an item, while the comment belongs to the item's
        // head, so a tail address is moved back to that head first.
        ea_t ea = is_tail(get_flags_ex(match.address, 0)) ? prev_not_tail(match.address) : match.address;
        // Setting an empty text deletes the comment.
        set_cmt(ea, "", true);
    }
    session.store().commit();
}

} // namespace

void phases(Table &table, const Settings &settings, const std::string &label) {
    std::string section = "(6) where the time goes: " + label + ", default rules";
    BenchRules rules = BenchRules::fromFile(settings.rules);
    rules.install();
    scanOptions(false);
    std::vector<double> copy, scanOne, scanAll, merging, sorting, comments, wholeOne, wholeAll;
    for (int run = 0; run < settings.runs; ++run) {
        std::list<ScanJob> jobs;
        std::vector<segment_t *> segments = scannableSegments();
        // Only the copying is timed here; the segment list was made beforehand.
        copy.push_back(seconds([&] {
            for (segment_t *segment : segments)
                jobs.emplace_back(copyOfSegment(*segment));
        }));
        scanOne.push_back(seconds([&] {
            for (ScanJob &job : jobs)
                runScanJob(&job);
        }));
        // Each scan frees its copy: the group scans fresh ones.
        jobs.clear();
        for (segment_t *segment : segments)
            jobs.emplace_back(copyOfSegment(*segment));
        scanAll.push_back(seconds([&] { scanWithGroup(jobs, 0); }));
        merging.push_back(seconds([&] { merge(jobs); }));
        sorting.push_back(seconds(sortMatchList));
        comments.push_back(seconds([] {
            host::Session &session = *host::Session::current();
            // The commit is timed too, since writing the comments is not finished without it.
            session.store().begin();
            placeMatchComments();
            session.store().commit();
        }));
        // Must come before the next scanPhase, as it finds the comments to delete through the
        // current matchList.
        removeMarks();
        scanOptions(true);
        wholeOne.push_back(seconds(scanPhase));
        scanOptions(false);
        wholeAll.push_back(seconds(scanPhase));
    }
    // Counts what the last whole scan left in matchList; the rows of the separate steps show this
    // number as well.
    std::string matches = std::to_string(matchList.size()) + " matches";
    auto row = [&](const std::string &measure, const std::vector<double> &times, const std::string &detail) {
        table.add({section, measure, milliseconds(median(times)), "", true, detail});
    };
    row("copy of every segment (ScanJob, UI thread)", copy, "");
    row("scan, 1 thread (runScanJob in turn)", scanOne, matches);
    row("scan, all threads (work group, 0.2 ms polls)", scanAll, "");
    row("merge into matchList", merging, "");
    row("sort matchList", sorting, "");
    row("comments (placeMatchComments + commit)", comments, matches);
    row("ScanSegments, 1 thread (with its 50 ms polls)", wholeOne, "");
    row("ScanSegments, all threads (with its 50 ms polls)", wholeAll, "");
    matchList.clear();
}

} // namespace bench
