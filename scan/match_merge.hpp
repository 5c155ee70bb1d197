// Gathering the jobs' records into matchList, and its order by address.
#pragma once

#include "scan/scan_job.hpp"

#include <list>

// Grows matchList's storage once for every record of the jobs, so the appends never move it.
void reserveMatchList(const std::list<ScanJob> &jobs);
// Appends the job's records at the end of matchList, in the job's order.
void appendJobMatches(const ScanJob &job);
// Ascending by address as unsigned values; equal addresses in no defined order.
void sortMatchList();
