// Whether the scan's copies of the segments can be had before any is made.
#pragma once

// True when the copies of every scanned segment fit in memory and in the address space at once;
// otherwise one line says what they need.
bool segmentCopiesFit();
