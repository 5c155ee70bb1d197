/*
 * Takes bounds and type directly, then has the host fill the name.
 */
#include "scan/scanned_segment.hpp"

ScannedSegment copyOfSegment(const segment_t &segment) {
    ScannedSegment copy{segment.start_ea, segment.end_ea, segment.type, qstring()};
    get_segm_name(&copy.name, &segment, 0);
    return copy;
}
