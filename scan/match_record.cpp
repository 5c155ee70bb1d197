/*
 * Holds the match list and empties it, refreshing an open list window only when records were
 * dropped.
 */
#include "scan/match_record.hpp"

#include "plugin/state.hpp"
#include "sdk/choosers.hpp"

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
