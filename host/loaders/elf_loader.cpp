// ELF executables, shared libraries and objects, read in place from the file's bytes.
#include "host/loaders/elf_file.hpp"
#include "host/loaders/section_layout.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace host {

namespace {

Arch archOf(const elf::File &file) {
    switch (file.machine()) {
    case elf::EM_386:
        return Arch::X86;
    case elf::EM_X86_64:
        return Arch::X86_64;
    case elf::EM_ARM:
        return Arch::Arm;
    case elf::EM_AARCH64:
        return Arch::Arm64;
    default:
        return Arch::Unknown;
    }
}

// Where the loadable segment that holds offset 0 puts it.
std::optional<uint64_t> headerAddress(const elf::File &file) {
    for (const elf::Segment &segment : file.segments())
        if (segment.type == elf::PT_LOAD && segment.offset == 0 && segment.fileSize > 0)
            return segment.address;
    return std::nullopt;
}

uint64_t alignUp(uint64_t value, uint64_t alignment) {
    if (alignment <= 1 || (alignment & (alignment - 1)) != 0)
        return value;
    return (value + alignment - 1) & ~(alignment - 1);
}

// placed: the address of each section taken, by its index in the file.
std::vector<SectionInfo> allocatedSections(const elf::File &file,
                                           std::vector<std::optional<uint64_t>> &placed) {
    // Objects leave every section at 0: lay them out one after the other, as a linker would.
    bool relocatable = file.type() == elf::ET_REL;
    uint64_t next = 0;
    std::vector<SectionInfo> sections;
    placed.assign(file.sections().size(), std::nullopt);
    for (size_t index = 0; index < file.sections().size(); ++index) {
        const elf::Section &section = file.sections()[index];
        if (!(section.flags & elf::SHF_ALLOC))
            continue;
        bool nobits = section.type == elf::SHT_NOBITS;
        if (nobits && (section.flags & elf::SHF_TLS))
            continue; // .tbss is a template that takes no address space of its own
        SectionInfo info;
        info.name = section.name;
        info.address = section.address;
        if (relocatable) {
            info.address = alignUp(next, section.alignment);
            next = info.address + section.size;
        }
        info.size = section.size;
        info.fileOffset = section.offset;
        info.fileSize = nobits ? 0 : section.size;
        info.executable = (section.flags & elf::SHF_EXECINSTR) != 0;
        info.uninitialised = nobits;
        placed[index] = info.address;
        sections.push_back(std::move(info));
    }
    return sections;
}

// Sections dropped from the file (as packers do): the loadable segments take their place.
std::vector<SectionInfo> loadableSegments(const elf::File &file) {
    std::vector<SectionInfo> sections;
    for (const elf::Segment &segment : file.segments()) {
        if (segment.type != elf::PT_LOAD)
            continue;
        SectionInfo info;
        info.name = "LOAD" + std::to_string(sections.size());
        info.address = segment.address;
        info.size = std::max(segment.memorySize, segment.fileSize);
        info.fileOffset = segment.offset;
        info.fileSize = segment.fileSize;
        info.executable = (segment.flags & elf::PF_X) != 0;
        info.uninitialised = segment.fileSize == 0;
        sections.push_back(std::move(info));
    }
    return sections;
}

std::vector<std::string> importedNames(const elf::File &file) {
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;
    const elf::Table &table = file.dynamicSymbols();
    for (uint64_t i = 0; i < table.count; ++i) {
        elf::Symbol symbol = file.symbol(table, i);
        if (symbol.section == elf::SHN_UNDEF && !symbol.name.empty() && seen.insert(symbol.name).second)
            names.emplace_back(symbol.name);
    }
    return names;
}

// Functions and objects of the symbol tables (exports among them) at their addresses; in an
// object file a symbol's value is an offset into its section.
std::vector<LoadedName> symbolNames(const elf::File &file,
                                    const std::vector<std::optional<uint64_t>> &placed) {
    bool relocatable = file.type() == elf::ET_REL;
    bool arm = file.machine() == elf::EM_ARM;
    std::vector<LoadedName> names;
    names.reserve(size_t(file.staticSymbols().count + file.dynamicSymbols().count));
    auto add = [&](const elf::Symbol &symbol) {
        bool function = symbol.type == elf::STT_FUNC || symbol.type == elf::STT_GNU_IFUNC;
        if ((!function && symbol.type != elf::STT_OBJECT) || symbol.name.empty() ||
            symbol.section == elf::SHN_UNDEF || symbol.section >= elf::SHN_LORESERVE)
            return;
        uint64_t ea = symbol.value;
        if (arm && function)
            ea &= ~uint64_t(1); // the Thumb bit
        if (relocatable) {
            if (symbol.section >= placed.size() || !placed[symbol.section])
                return;
            ea += *placed[symbol.section];
        }
        names.push_back({ea, std::string(symbol.name)});
    };
    for (const elf::Table *table : {&file.staticSymbols(), &file.dynamicSymbols()})
        for (uint64_t i = 0; i < table->count; ++i)
            add(file.symbol(*table, i));
    // Only when most symbols were of other kinds: a copy of a million names costs more than a little room.
    if (names.size() < names.capacity() / 2)
        names.shrink_to_fit();
    return names;
}

// The pointers the dynamic linker binds to imports (GOT slots), named after the import; the PLT
// jumps through them.
std::vector<LoadedName> importSlotNames(const elf::File &file) {
    std::vector<LoadedName> names;
    if (file.type() == elf::ET_REL)
        return names;
    const elf::Table &symbols = file.dynamicSymbols();
    auto add = [&](const elf::Relocation &r) {
        if (r.symbol == 0 || r.symbol >= symbols.count || !r.address)
            return;
        elf::Symbol symbol = file.symbol(symbols, r.symbol);
        if (!symbol.name.empty() && symbol.section == elf::SHN_UNDEF)
            names.push_back({r.address, std::string(symbol.name)});
    };
    for (const elf::Relocation &r : file.pltRelocations())
        add(r);
    for (const elf::Relocation &r : file.dynamicRelocations())
        add(r);
    return names;
}

} // namespace

LoadedImage loadElf(const std::string &path, const FileBytes &bytes, const LoadOptions &options) {
    LoadedImage image;
    image.format = "ELF";
    elf::File file(path, bytes);
    image.arch = archOf(file);
    ExecutableLayout layout;
    std::vector<std::optional<uint64_t>> placed;
    layout.sections = allocatedSections(file, placed);
    if (layout.sections.empty())
        layout.sections = loadableSegments(file);
    layout.headerAddress = headerAddress(file);
    if (file.type() != elf::ET_REL && file.entry())
        image.entry = file.entry();
    image.segments = layOutSections(path, bytes, layout, options.header, options.bytesInPlace);
    image.names = symbolNames(file, placed);
    addExternSegment(path, image, importedNames(file));
    // After the extern names: a jump to an import's name goes to its extern item.
    std::vector<LoadedName> slots = importSlotNames(file);
    image.names.insert(image.names.end(), std::make_move_iterator(slots.begin()),
                       std::make_move_iterator(slots.end()));
    keepNamesInSegments(image);
    return image;
}

} // namespace host
