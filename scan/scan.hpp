// The scan: every segment of the database scanned with compiledRules, one job per segment on the
// work group's threads, into matchList. The state named below is the plug-in's
// (plugin/state.hpp) and matchList.
#pragma once

#include "sdk/memory.hpp"
#include "sdk/types.hpp"

#include <yara.h>

#include <cstdint>

struct MatchRecord {
    YR_RULE *rule; // owned by compiledRules
    ea_t address;  // database address of the match's first byte
};

// Filled only by a fully successful scan, sorted by address; emptied at the start of every scan,
// on every failed scan and by term. User-interface thread only.
extern qvector<MatchRecord> matchList;

// The title of the list window that shows matchList.
inline constexpr char MATCH_LIST_TITLE[] = "{ YARA Matches }";

// A list window of ours may be showing matchList, which has just changed: the host asks for its
// row count only when the window opens and when told so here. Reads matchListOpen.
void matchListChanged();
// Empties matchList, keeping its storage, and says so when that changed it. Writes matchList.
void clearMatchList();

// Walks the segments, scans a copy of each scannable one on the work group and merges the
// matches. 0: the scan completed, matchList holds every match sorted by address (may be empty);
// 1: failed, cancelled or ended by an exception, matchList is empty.
// Reads the database's segments and bytes, singleThreaded, verboseMessages and compiledRules
// (on the pool threads); writes matchList.
int ScanSegments();

// False for the segment types the scanner passes over without a line (externals, groups, ...).
// Reads no state.
bool isScannedSegmentType(uchar type);

// Memory the process can still fill: the machine's available memory, or what its address-space
// limit leaves when that is less; 0 when the system tells neither. Reads no state.
uint64_t memoryLeft();

// True when the largest copy of a scanned segment fits in memory and in the address space;
// otherwise one line says what it needs. Reads the database's segments.
bool segmentCopiesFit();
