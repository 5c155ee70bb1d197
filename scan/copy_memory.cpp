#include "scan/scan.hpp"

#include <algorithm>

#include "platform/system.hpp"
#include "plugin/console.hpp"
#include "plugin/formatters.hpp"
#include "scan/segment_copy.hpp"
#include "sdk/bytes.hpp"
#include "sdk/segments.hpp"

namespace {

bool isCopied(const segment_t &segment) {
    return isScannedSegmentType(segment.type) && segment.start_ea != segment.end_ea;
}

void sayTooLarge(const char *what, uint64_t needed, uint64_t available) {
    char need[BYTESIZE_TEXT_SIZE], have[BYTESIZE_TEXT_SIZE];
    consoleMessage("Quarry: ** The segment copies need %s of %s, only %s are free **\n",
                   formatByteSize(needed, need), what, formatByteSize(available, have));
}

// The bytes the copy of a segment writes: all of a small one, the loaded ones of a large one
// (its uninitialised pages stay untouched).
uint64_t bytesWrittenByCopy(const segment_t &segment) {
    uint64_t size = uint64_t(segment.end_ea - segment.start_ea);
    if (size < CopyBuffer::MAPPED) // heap memory, written whole
        return size;
    uint64_t written = 0;
    for (ea_t ea = segment.start_ea; ea < segment.end_ea;) {
        ea_t end;
        if (is_loaded(ea)) {
            // As the copy reads them: in blocks, which may end with a few unloaded bytes.
            end = ea + std::min<ea_t>(segment.end_ea - ea, SegmentCopy::LOADED_BLOCK);
        } else {
            end = std::min(find_byte(ea, segment.end_ea - ea, 0, BIN_SEARCH_INITED), segment.end_ea);
            if (get_db_byte(ea) == 0) {
                ea = end;
                continue;
            }
        }
        written += uint64_t(end - ea);
        ea = end;
    }
    return written;
}

} // namespace

uint64_t memoryLeft() {
    uint64_t left = std::min(platform::availableMemory(), platform::addressSpaceLeft());
    return left == UINT64_MAX ? 0 : left;
}

bool segmentCopiesFit() {
    // The walk keeps the copies alive at once within its budget, but the largest one is always
    // needed whole, however small the budget.
    uint64_t mapped = 0, written = 0;
    int count = get_segm_qty();
    for (int index = 0; index < count; ++index) {
        const segment_t *segment = getnseg(index);
        if (!segment || !isCopied(*segment))
            continue;
        uint64_t size = uint64_t(segment->end_ea - segment->start_ea);
        mapped = std::max(mapped, size);
        written = std::max(written, bytesWrittenByCopy(*segment));
    }
    if (uint64_t left = platform::addressSpaceLeft(); mapped > left) {
        sayTooLarge("address space", mapped, left);
        return false;
    }
    if (uint64_t free = platform::availableMemory(); written > free) {
        sayTooLarge("memory", written, free);
        return false;
    }
    return true;
}
