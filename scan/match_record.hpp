// One match of one rule string, and the list of every match of the last successful scan.
#pragma once

#include "sdk/memory.hpp"

#include <yara.h>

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
// row count only when the window opens and when told so here.
void matchListChanged();
// Empties matchList, keeping its storage, and says so when that changed it.
void clearMatchList();
