// The scan of every segment of the database into matchList.
#pragma once

// 0: the scan completed, matchList holds every match sorted by address (may be empty);
// 1: failed, cancelled or ended by an exception, matchList is empty.
int ScanSegments();
