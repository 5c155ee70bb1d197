/*
 * Turns the section lists of the format loaders into segments that are sorted, do not overlap and
 * stay within the file. layOutSections builds a segment for each section that has a size, resolves
 * overlaps and then adds the file header if asked. Damage that can be worked round gives a
 * warning; impossible sizes throw a LoadError. addExternSegment makes up addresses for imports,
 * and keepNamesInSegments drops names outside the segments, so it must run after all segments are
 * in place.
 */
#include "host/loaders/section_layout.hpp"

#include "sdk/segments.hpp"

#include <algorithm>
#include <iterator>

namespace host {

namespace {

// Uninitialised sections take no file bytes but may still not claim absurd amounts of memory.
constexpr uint64_t kMaxUninitialisedSize = uint64_t(1) << 32;
constexpr uint64_t kExternSlot = 8;
// Must be a power of two, because addExternSegment rounds with a bit mask.
constexpr uint64_t kExternAlignment = 16;

// The bytes [offset, offset + size) of the file, copied or, inPlace, as the range to read them from.
void takeBytes(LoadedSegment &segment, const std::string &path, const FileBytes &file, uint64_t offset,
               uint64_t size, bool inPlace) {
    if (inPlace) {
        segment.file = {path, offset, size, false};
        return;
    }
    // The caller must already have limited offset and size to the file; nothing is checked here.
    auto from = file.begin() + static_cast<std::ptrdiff_t>(offset);
    segment.bytes.assign(from, from + static_cast<std::ptrdiff_t>(size));
}

LoadedSegment segmentFor(const std::string &path, const FileBytes &file, const SectionInfo &section,
                         bool inPlace) {
    // Checked first, so that the end computed below cannot wrap to a low address.
    if (section.size > UINT64_MAX - section.address)
        throw LoadError(path + ": section " + section.name + " runs past the end of the address space");
    LoadedSegment segment;
    segment.name = section.name;
    segment.start = section.address;
    segment.end = section.address + section.size;
    if (section.uninitialised) {
        if (section.size > kMaxUninitialisedSize)
            throw LoadError(path + ": section " + section.name + " claims " + std::to_string(section.size) +
                            " bytes of uninitialised memory");
        segment.cls = "BSS";
        segment.type = SEG_BSS;
        return segment;
    }
    segment.cls = section.executable ? "CODE" : "DATA";
    segment.type = section.executable ? SEG_CODE : SEG_DATA;

    // Bytes in the file beyond the section's size in memory are padding and are not taken. When
    // the file holds fewer, the rest of the segment simply has no stored bytes.
    uint64_t wanted = std::min(section.fileSize, section.size);
    if (wanted > file.size())
        throw LoadError(path + ": section " + section.name + " claims " + std::to_string(wanted) +
                        " bytes, more than the whole file (" + std::to_string(file.size()) + " bytes)");
    // With a file of 0x1000 bytes, a section at offset 0xe00 wanting 0x400 gets the 0x200 that
    // remain and a warning. One wanting 0x2000 could not fit at any offset and was refused above.
    uint64_t available = section.fileOffset < file.size() ? file.size() - section.fileOffset : 0;
    if (wanted > available) {
        loadWarning(path, "section " + section.name + " is cut short by the end of the file");
        wanted = available;
    }
    // An offset past the end is pulled back to the end, where wanted is already 0, so the copy
    // starts from a valid position.
    takeBytes(segment, path, file, std::min<uint64_t>(section.fileOffset, file.size()), wanted, inPlace);
    return segment;
}

// Sorted by address; a segment reaching into the one before it loses its front part, one that
// lies wholly inside it is left out.
std::vector<LoadedSegment> withoutOverlaps(const std::string &path, std::vector<LoadedSegment> segments) {
    // The sort is stable, so of two sections with the same start the one listed first comes first
    // and keeps its bytes.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const LoadedSegment &a, const LoadedSegment &b) { return a.start < b.start; });
    std::vector<LoadedSegment> kept;
    for (LoadedSegment &segment : segments) {
        // Comparing with the last kept segment is enough, because each kept segment ends above the
        // one before it.
        if (!kept.empty() && segment.start < kept.back().end) {
            const LoadedSegment &previous = kept.back();
            if (segment.end <= previous.end) {
                loadWarning(path,
                            "section " + segment.name + " lies inside " + previous.name + " and is left out");
                continue;
            }
            loadWarning(path, "section " + segment.name + " overlaps " + previous.name + " and is clipped");
            // After a segment 0x1000-0x2000, one at 0x1800-0x2800 has a cut of 0x800 and becomes
            // 0x2000-0x2800. Its bytes must lose the same front part, or they would move to wrong
            // addresses.
            uint64_t cut = previous.end - segment.start;
            segment.bytes.erase(segment.bytes.begin(),
                                segment.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                            std::min<uint64_t>(cut, segment.bytes.size())));
            // The same cut for a segment read in place. It is limited to the stored size, as the
            // cut may reach into the part that has no bytes in the file.
            uint64_t fileCut = std::min(cut, segment.file.size);
            segment.file.offset += fileCut;
            segment.file.size -= fileCut;
            segment.start = previous.end;
        }
        kept.push_back(std::move(segment));
    }
    return kept;
}

// The file's bytes before its first section, at the address where offset 0 is mapped, ending
// where the next section starts.
std::optional<LoadedSegment> headerSegment(const std::string &path, const FileBytes &file,
                                           const ExecutableLayout &layout,
                                           const std::vector<LoadedSegment> &sections, bool inPlace) {
    if (!layout.headerAddress)
        return std::nullopt;
    uint64_t start = *layout.headerAddress;
    uint64_t size = file.size();
    // Sections without bytes in the file are passed over, since their offsets say nothing about
    // where the header ends.
    for (const SectionInfo &section : layout.sections)
        if (!section.uninitialised && section.size && section.fileSize && section.fileOffset > 0)
            size = std::min(size, section.fileOffset);
    // Keeps start + size from wrapping at the top of the address space.
    size = std::min(size, UINT64_MAX - start);
    for (const LoadedSegment &section : sections) {
        // A section that already covers the header's address takes precedence, and no header
        // segment is made.
        if (section.start <= start && start < section.end)
            return std::nullopt;
        // With the header at 0x400000, the first section's bytes at offset 0x400 and its address
        // 0x401000, the size stays 0x400, as the gap of 0x1000 is larger.
        if (section.start > start)
            size = std::min(size, section.start - start);
    }
    if (size == 0)
        return std::nullopt;
    LoadedSegment segment;
    segment.name = "HEADER";
    segment.cls = "HEADER";
    segment.type = SEG_DATA;
    segment.start = start;
    segment.end = start + size;
    takeBytes(segment, path, file, 0, size, inPlace);
    return segment;
}

} // namespace

std::vector<LoadedSegment> layOutSections(const std::string &path, const FileBytes &file,
                                          const ExecutableLayout &layout, bool header, bool inPlace) {
    std::vector<LoadedSegment> segments;
    for (const SectionInfo &section : layout.sections)
        if (section.size)
            segments.push_back(segmentFor(path, file, section, inPlace));
    segments = withoutOverlaps(path, std::move(segments));
    // Done after the overlaps are settled, because headerSegment fits itself into the space that
    // the final sections leave.
    if (header)
        if (auto segment = headerSegment(path, file, layout, segments, inPlace))
            segments.insert(segments.begin(), std::move(*segment));
    return segments;
}

void addExternSegment(const std::string &path, LoadedImage &image, const std::vector<std::string> &imports) {
    if (imports.empty())
        return;
    uint64_t highest = 0;
    for (const LoadedSegment &segment : image.segments)
        highest = std::max(highest, segment.end);
    // Rounds up to a multiple of 16: a highest end of 0x4011 gives 0x4020, and three imports then
    // end at 0x4038.
    uint64_t start = (highest + kExternAlignment - 1) & ~(kExternAlignment - 1);
    // Rounding up can wrap to a value below highest. Dividing the remaining space by the slot size
    // tests the total length without a product that could overflow.
    if (start < highest || imports.size() > (UINT64_MAX - start) / kExternSlot)
        throw LoadError(path + ": no room for the imports after the highest address");
    LoadedSegment segment;
    segment.name = "extern";
    segment.cls = "XTRN";
    segment.type = SEG_XTRN;
    segment.start = start;
    segment.end = start + imports.size() * kExternSlot;
    // Each import gets its own slot, in list order, with its name both as a comment and as a
    // label.
    for (size_t i = 0; i < imports.size(); ++i) {
        image.comments.push_back({start + i * kExternSlot, false, imports[i]});
        image.names.push_back({start + i * kExternSlot, imports[i]});
    }
    image.segments.push_back(std::move(segment));
}

void keepNamesInSegments(LoadedImage &image) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const LoadedSegment &segment : image.segments)
        ranges.emplace_back(segment.start, segment.end);
    // Sorted in a separate list, as the binary search below needs order and the image's own
    // segments should stay as they are.
    std::sort(ranges.begin(), ranges.end());
    auto inside = [&](uint64_t ea) {
        // Pairing ea with UINT64_MAX finds the first range that starts after ea, so the one before
        // it is the only candidate. With 0x1000-0x2000 and 0x3000-0x4000, 0x3000 is inside but
        // 0x2000 is not, as ends are exclusive. This relies on ranges that do not overlap.
        auto after = std::upper_bound(ranges.begin(), ranges.end(), std::make_pair(ea, UINT64_MAX));
        return after != ranges.begin() && ea < std::prev(after)->second;
    };
    image.names.erase(std::remove_if(image.names.begin(), image.names.end(),
                                     [&](const LoadedName &n) { return !inside(n.ea); }),
                      image.names.end());
}

} // namespace host
