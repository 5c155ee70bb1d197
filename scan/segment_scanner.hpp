// The scan of every segment of the database into matchList.
#pragma once

#include "sdk/types.hpp"

// False for the segment types the scanner passes over without a line (externals, groups, ...).
bool isScannedSegmentType(uchar type);

// 0: the scan completed, matchList holds every match sorted by address (may be empty);
// 1: failed, cancelled or ended by an exception, matchList is empty.
int ScanSegments();
