/*
 * Puts the whole file into one data segment starting at the given base and sets the image not to
 * be analysed.
 */
#include "host/loaders/loaders.hpp"

#include "sdk/segments.hpp"

namespace host {

LoadedImage loadRaw(const std::string &path, const FileBytes &file, uint64_t base) {
    // The end address may reach UINT64_MAX but must not wrap.
    if (file.size() > UINT64_MAX - base)
        throw LoadError(path + " does not fit at base address " + std::to_string(base));
    LoadedImage image;
    image.format = "raw";
    image.analyse = false;
    LoadedSegment segment;
    segment.name = ".raw";
    segment.cls = "DATA";
    segment.type = SEG_DATA;
    segment.start = base;
    segment.end = base + file.size();
    segment.bytes = file;
    image.segments.push_back(std::move(segment));
    return image;
}

} // namespace host
