// What a scan needs of a segment, copied from the host's segment object on the user-interface
// thread: that object may change or go while the host's events are pumped, and pool threads
// never read it.
#pragma once

#include "sdk/segments.hpp"

struct ScannedSegment {
    ea_t start = 0;
    ea_t end = 0; // exclusive
    uchar type = 0;
    qstring name;
};

ScannedSegment copyOfSegment(const segment_t &segment);
