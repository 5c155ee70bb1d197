// Mach-O executables and libraries, thin or fat (the x86-64 slice, else the first).
#include "host/loaders/lief_parse.hpp"
#include "host/loaders/section_layout.hpp"

#include <LIEF/MachO.hpp>

namespace host {

namespace {

using namespace LIEF::MachO;

// The low byte of a section's flags is its type; the bits above it are attributes.
constexpr uint32_t kSectionTypeMask = 0xff;
constexpr uint32_t kInstructionAttributes = 0x80000400; // S_ATTR_PURE_INSTRUCTIONS | S_ATTR_SOME_INSTRUCTIONS
constexpr uint32_t kCpuX86_64 = 0x01000007;

// 0 past the end of the file: the checks that follow then refuse the file.
uint32_t readBe32(const FileBytes &file, size_t at) {
    // Comparing at with the size first keeps the subtraction from wrapping. In a file of 10 bytes,
    // a read at 8 finds only 2 bytes and gives 0.
    if (at > file.size() || file.size() - at < 4)
        return 0;
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
           file[at + 3];
}

// The bytes of the slice to load: the whole file unless it is a fat file.
FileBytes sliceOf(const std::string &path, const FileBytes &file) {
    if (readBe32(file, 0) != 0xcafebabe)
        return file;
    uint32_t count = readBe32(file, 4);
    // The fat header is 8 bytes followed by 20 bytes for each slice, all big-endian, so two slices
    // need 48 bytes. The count is widened to 64 bits so that the product cannot wrap.
    if (file.size() < 8 + uint64_t(count) * 20)
        throw LoadError(path + ": not a valid Mach-O file: its fat header is cut short");
    // Starting at 0 makes the first slice the fallback when none is x86-64.
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (readBe32(file, 8 + i * 20) == kCpuX86_64)
            chosen = i;
    // Within a slice's entry, the file offset is at byte 8 and the size at byte 12. The offset is
    // checked before it is subtracted from the file size, so that the difference cannot wrap.
    uint64_t offset = readBe32(file, 8 + chosen * 20 + 8), size = readBe32(file, 8 + chosen * 20 + 12);
    if (offset > file.size() || size > file.size() - offset || size == 0)
        throw LoadError(path + ": not a valid Mach-O file: a slice lies beyond the end of the file");
    return FileBytes(file.begin() + static_cast<std::ptrdiff_t>(offset),
                     file.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// LIEF accepts much that is no Mach-O at all: refuse a header whose load commands do not fit.
void checkMachOHeader(const std::string &path, const FileBytes &slice) {
    // It always throws, so the code after a call can rely on the condition that was tested.
    auto refuse = [&](const std::string &why) {
        throw LoadError(path + ": not a valid Mach-O file: " + why);
    };
    if (slice.size() < 28)
        refuse("its header is cut short");
    // Read as big-endian, a little-endian 64-bit file starting cf fa ed fe gives 0xcffaedfe, which
    // sets both swapped and is64. The other header words then need their bytes reversed.
    uint32_t magic = readBe32(slice, 0);
    bool swapped = magic == 0xcefaedfe || magic == 0xcffaedfe;
    bool is64 = magic == 0xfeedfacf || magic == 0xcffaedfe;
    if (!swapped && magic != 0xfeedface && magic != 0xfeedfacf)
        refuse("a slice of the fat file is no Mach-O");
    auto word = [&](size_t at) {
        uint32_t value = readBe32(slice, at);
        return swapped ? __builtin_bswap32(value) : value;
    };
    uint64_t headerSize = is64 ? 32 : 28;
    uint32_t commands = word(16), commandBytes = word(20);
    // A load command takes at least 8 bytes, for its type and its size, so 24 bytes can hold no
    // more than 3. The header size is tested first to keep the subtraction from wrapping.
    if (slice.size() < headerSize || commandBytes > slice.size() - headerSize || commands > commandBytes / 8)
        refuse("its load commands lie beyond the end of the file");
}

// An unlisted processor gives Unknown and does not stop the load.
Arch archOf(const Binary &binary) {
    switch (binary.header().cpu_type()) {
    case CPU_TYPES::CPU_TYPE_X86:
        return Arch::X86;
    case CPU_TYPES::CPU_TYPE_X86_64:
        return Arch::X86_64;
    case CPU_TYPES::CPU_TYPE_ARM:
        return Arch::Arm;
    case CPU_TYPES::CPU_TYPE_ARM64:
        return Arch::Arm64;
    default:
        return Arch::Unknown;
    }
}

SectionInfo sectionInfo(const Section &section) {
    uint32_t type = section.raw_flags() & kSectionTypeMask;
    SectionInfo info;
    info.name = section.name();
    info.address = section.address();
    info.size = section.size();
    info.fileOffset = section.offset();
    // Zero-fill sections have a size in memory but nothing in the file, so fileSize must be 0 for
    // them and their offset has no meaning.
    info.uninitialised = type == uint32_t(MACHO_SECTION_TYPES::S_ZEROFILL) ||
                         type == uint32_t(MACHO_SECTION_TYPES::S_GB_ZEROFILL) ||
                         type == uint32_t(MACHO_SECTION_TYPES::S_THREAD_LOCAL_ZEROFILL);
    info.fileSize = info.uninitialised ? 0 : section.size();
    // Either attribute is enough: a section with some instructions counts as code just like one
    // with nothing else.
    info.executable = (section.raw_flags() & kInstructionAttributes) != 0;
    return info;
}

// Symbols defined in a section (functions, data, exports), and imports at the pointer that the
// loader binds to them.
std::vector<LoadedName> symbolNames(const Binary &binary) {
    constexpr uint8_t kStabMask = 0xe0, kTypeMask = 0x0e, kDefinedInSection = 0x0e;
    std::vector<LoadedName> names;
    for (const Symbol &symbol : binary.symbols()) {
        if (symbol.name().empty())
            continue;
        // Debugging entries have a bit of kStabMask set and do not count as definitions. Type
        // 0x0f, an external symbol in a section, gives 0x0e under kTypeMask and is taken at its
        // value; type 0x01, undefined, needs binding information to get an address.
        if ((symbol.type() & kStabMask) == 0 && (symbol.type() & kTypeMask) == kDefinedInSection)
            names.push_back({symbol.value(), symbol.name()});
        else if (symbol.has_binding_info())
            names.push_back({symbol.binding_info().address(), symbol.name()});
    }
    return names;
}

} // namespace

LoadedImage loadMachO(const std::string &path, const FileBytes &file, const LoadOptions &options) {
    FileBytes slice = sliceOf(path, file);
    checkMachOHeader(path, slice);
    // Only the chosen slice is parsed, so the binary at index 0 is the one that sliceOf picked.
    auto fat = parseWithLief(path, "Mach-O", [&] { return Parser::parse(slice, path); });
    if (fat->size() == 0 || fat->at(0).segments().size() == 0)
        throw LoadError(path + ": not a valid Mach-O file: it has no segments");
    // This is a reference into fat, which must therefore stay alive until the image is filled.
    const Binary &binary = fat->at(0);
    LoadedImage image;
    image.format = "Mach-O";
    image.arch = archOf(binary);
    ExecutableLayout layout;
    for (const SegmentCommand &segment : binary.segments()) {
        for (const Section &section : segment.sections())
            layout.sections.push_back(sectionInfo(section));
        // The segment that maps file offset 0 also maps the Mach-O header, so its address is where
        // the header segment belongs.
        if (segment.name() == "__TEXT" && segment.file_offset() == 0)
            layout.headerAddress = segment.virtual_address();
    }
    // Section offsets count from the start of the slice, so the slice is passed here and not the
    // file. For the same reason bytesInPlace is not passed on: a range in the file at path would
    // be off by the slice's offset.
    image.segments = layOutSections(path, slice, layout, options.header);
    image.names = symbolNames(binary);
    if (binary.has_entrypoint())
        image.entry = binary.entrypoint();
    // Must come after both the segments and the names are set, since it drops names by looking at
    // the segments.
    keepNamesInSegments(image);
    return image;
}

} // namespace host
