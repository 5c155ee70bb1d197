// matchList, and the jobs' records gathered into it.
#include "scan/scan_job.hpp"

#include "plugin/state.hpp"
#include "sdk/choosers.hpp"

#include <algorithm>

qvector<MatchRecord> matchList;

void matchListChanged() {
    if (matchListOpen)
        refresh_chooser(MATCH_LIST_TITLE);
}

void clearMatchList() {
    if (matchList.empty())
        return;
    matchList.clear();
    matchListChanged();
}

void reserveMatchList(const std::list<ScanJob> &jobs) {
    // The capacity asked for is a total, so records already held count too: 2 held plus jobs of 3
    // and 5 give 10.
    size_t total = matchList.size();
    for (const ScanJob &job : jobs)
        total += job.matches.size();
    matchList.reserve(total);
}

void appendJobMatches(const ScanJob &job) {
    // Changes nothing after reserveMatchList; without it, storage grows at most once for this job.
    matchList.reserve(matchList.size() + job.matches.size());
    for (const MatchRecord &record : job.matches)
        matchList.push_back(record);
}

// Neither this nor appendJobMatches tells an open list window; matchListChanged has to follow
// them.
void sortMatchList() {
    std::sort(matchList.begin(), matchList.end(),
              [](const MatchRecord &a, const MatchRecord &b) { return a.address < b.address; });
}
