#include "scan/segment_scanner.hpp"

#include "scan/match_record.hpp"

int ScanSegments() {
    matchList.clear();
    return 1;
}
