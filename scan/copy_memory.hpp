// Whether the scan's copies of the segments can be had before any is made.
#pragma once

#include <cstdint>

// Memory the process can still fill: the machine's available memory, or what its address-space
// limit leaves when that is less; 0 when the system tells neither.
uint64_t memoryLeft();

// True when the largest copy of a scanned segment fits in memory and in the address space;
// otherwise one line says what it needs.
bool segmentCopiesFit();
