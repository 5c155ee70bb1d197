// The ELF loader as it was when LIEF parsed the whole file: what the loader that reads the file in
// place must still give, name for name.
#include "tests/host_loaders/lief_elf_reference.hpp"

#include "host/loaders/lief_parse.hpp"
#include "host/loaders/section_layout.hpp"

#include <LIEF/ELF.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace testing_support {

using namespace host;

namespace {

using namespace LIEF::ELF;

Arch archOf(const Binary &binary) {
    switch (binary.header().machine_type()) {
    case ARCH::EM_386:
        return Arch::X86;
    case ARCH::EM_X86_64:
        return Arch::X86_64;
    case ARCH::EM_ARM:
        return Arch::Arm;
    case ARCH::EM_AARCH64:
        return Arch::Arm64;
    default:
        return Arch::Unknown;
    }
}

// Where the loadable segment that holds offset 0 puts it.
std::optional<uint64_t> headerAddress(const Binary &binary) {
    for (const Segment &segment : binary.segments())
        if (segment.type() == SEGMENT_TYPES::PT_LOAD && segment.file_offset() == 0 &&
            segment.physical_size() > 0)
            return segment.virtual_address();
    return std::nullopt;
}

uint64_t alignUp(uint64_t value, uint64_t alignment) {
    if (alignment <= 1 || (alignment & (alignment - 1)) != 0)
        return value;
    return (value + alignment - 1) & ~(alignment - 1);
}

// placed: the address of each section taken, by its index in the file.
std::vector<SectionInfo> allocatedSections(const Binary &binary, std::map<size_t, uint64_t> &placed) {
    // Objects leave every section at 0: lay them out one after the other, as a linker would.
    bool relocatable = binary.header().file_type() == E_TYPE::ET_REL;
    uint64_t next = 0;
    std::vector<SectionInfo> sections;
    size_t index = 0;
    for (const Section &section : binary.sections()) {
        if (!section.has(ELF_SECTION_FLAGS::SHF_ALLOC)) {
            ++index;
            continue;
        }
        bool nobits = section.type() == ELF_SECTION_TYPES::SHT_NOBITS;
        if (nobits && section.has(ELF_SECTION_FLAGS::SHF_TLS)) {
            ++index;
            continue; // .tbss is a template that takes no address space of its own
        }
        SectionInfo info;
        info.name = section.name();
        info.address = section.virtual_address();
        if (relocatable) {
            info.address = alignUp(next, section.alignment());
            next = info.address + section.size();
        }
        info.size = section.size();
        info.fileOffset = section.file_offset();
        info.fileSize = nobits ? 0 : section.size();
        info.executable = section.has(ELF_SECTION_FLAGS::SHF_EXECINSTR);
        info.uninitialised = nobits;
        placed[index++] = info.address;
        sections.push_back(std::move(info));
    }
    return sections;
}

// Sections dropped from the file (as packers do): the loadable segments take their place.
std::vector<SectionInfo> loadableSegments(const Binary &binary) {
    std::vector<SectionInfo> sections;
    for (const Segment &segment : binary.segments()) {
        if (segment.type() != SEGMENT_TYPES::PT_LOAD)
            continue;
        SectionInfo info;
        info.name = "LOAD" + std::to_string(sections.size());
        info.address = segment.virtual_address();
        info.size = std::max(segment.virtual_size(), segment.physical_size());
        info.fileOffset = segment.file_offset();
        info.fileSize = segment.physical_size();
        info.executable = (uint32_t(segment.flags()) & uint32_t(ELF_SEGMENT_FLAGS::PF_X)) != 0;
        info.uninitialised = segment.physical_size() == 0;
        sections.push_back(std::move(info));
    }
    return sections;
}

uint64_t readWord(const FileBytes &file, size_t at, size_t size, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t(file[at + i]) << (8 * (bigEndian ? size - 1 - i : i));
    return value;
}

void writeWord(FileBytes &file, size_t at, size_t size, bool bigEndian, uint64_t value) {
    for (size_t i = 0; i < size; ++i)
        file[at + i] = uint8_t(value >> (8 * (bigEndian ? size - 1 - i : i)));
}

// LIEF quietly returns an empty binary for much of what is not ELF: refuse that here first.
// LIEF also grows its copy of the file to the farthest byte that any segment or section claims,
// so a few bytes could make it fill gigabytes: sizes beyond the whole file are refused, and
// offsets beyond its end are moved to the end in a copy LIEF gets (such bytes are missing
// either way, which the section layout reports). Returns that copy, or nothing when the file
// itself will do: a copy of a large library costs its whole size while it is parsed.
std::optional<FileBytes> checkedForLief(const std::string &path, const FileBytes &file) {
    auto refuse = [&](const std::string &why) { throw LoadError(path + ": not a valid ELF file: " + why); };
    bool is64 = file.size() > 4 && file[4] == 2;
    size_t headerSize = is64 ? 64 : 52;
    if (file.size() < headerSize)
        refuse("its header is cut short");
    if ((file[4] != 1 && file[4] != 2) || (file[5] != 1 && file[5] != 2) || file[6] != 1)
        refuse("bad identification bytes");
    bool be = file[5] == 2;
    size_t word = is64 ? 8 : 4;
    // e_entry, e_phoff and e_shoff are words; e_phentsize follows e_flags and e_ehsize.
    uint64_t phoff = readWord(file, 0x18 + word, word, be), shoff = readWord(file, 0x18 + 2 * word, word, be);
    size_t sizes = 0x18 + 3 * word + 6;
    uint64_t phentsize = readWord(file, sizes, 2, be), phnum = readWord(file, sizes + 2, 2, be);
    uint64_t shentsize = readWord(file, sizes + 4, 2, be), shnum = readWord(file, sizes + 6, 2, be);
    // LIEF reads every entry at its own structure size, whatever the header says.
    uint64_t phdrSize = is64 ? 56 : 32, shdrSize = is64 ? 64 : 40;
    if ((phnum && phentsize < phdrSize) || (shnum && shentsize < shdrSize))
        refuse("its header tables have entries that are too small");
    if (phnum && (phoff > file.size() || phnum * phentsize > file.size() - phoff))
        refuse("its program headers lie beyond the end of the file");
    if (shnum && (shoff > file.size() || shnum * shentsize > file.size() - shoff))
        refuse("its section headers lie beyond the end of the file");
    if (!phnum && !shnum)
        refuse("it has neither sections nor segments");

    // A section's name from the section name table, as far as the file holds it.
    uint64_t namesEntry = shoff + readWord(file, sizes + 8, 2, be) * shdrSize;
    auto sectionName = [&](size_t entry) {
        std::string name;
        if (namesEntry + shdrSize > file.size())
            return name;
        uint64_t at = readWord(file, size_t(namesEntry) + (is64 ? 0x18 : 0x10), word, be) +
                      readWord(file, entry, 4, be);
        for (; at < file.size() && file[at] && name.size() < 64; ++at)
            name += char(file[at]);
        return name;
    };
    std::optional<FileBytes> copy;
    auto bound = [&](const std::string &what, size_t offsetAt, size_t sizeAt) {
        uint64_t size = readWord(file, sizeAt, word, be);
        if (size > file.size())
            throw LoadError(path + ": " + what + " claims " + std::to_string(size) +
                            " bytes, more than the whole file (" + std::to_string(file.size()) + " bytes)");
        if (readWord(file, offsetAt, word, be) > file.size()) {
            if (!copy)
                copy = file;
            writeWord(*copy, offsetAt, word, be, file.size());
        }
    };
    for (uint64_t i = 0; i < phnum; ++i) {
        size_t entry = size_t(phoff + i * phdrSize);
        if (readWord(file, entry, 4, be) != 0) // PT_NULL has no bytes
            bound("segment " + std::to_string(i), entry + (is64 ? 8 : 4), entry + (is64 ? 32 : 16));
    }
    for (uint64_t i = 0; i < shnum; ++i) {
        size_t entry = size_t(shoff + i * shdrSize);
        uint64_t type = readWord(file, entry + 4, 4, be);
        size_t offsetAt = entry + (is64 ? 0x18 : 0x10), sizeAt = entry + (is64 ? 0x20 : 0x14);
        if (type == 0) {
            // SHT_NULL holds nothing, but LIEF still grows its copy to what the entry claims.
            if (readWord(file, offsetAt, word, be) || readWord(file, sizeAt, word, be)) {
                if (!copy)
                    copy = file;
                writeWord(*copy, offsetAt, word, be, 0);
                writeWord(*copy, sizeAt, word, be, 0);
            }
        } else if (type != 8) { // SHT_NOBITS has no bytes in the file
            bound("section " + sectionName(entry), offsetAt, sizeAt);
        }
    }
    return copy;
}

std::vector<std::string> importedNames(const Binary &binary) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const Symbol &symbol : binary.dynamic_symbols())
        if (symbol.shndx() == uint16_t(SYMBOL_SECTION_INDEX::SHN_UNDEF) && !symbol.name().empty() &&
            seen.insert(symbol.name()).second)
            names.push_back(symbol.name());
    return names;
}

// Functions and objects of the symbol tables (exports among them) at their addresses; in an
// object file a symbol's value is an offset into its section.
std::vector<LoadedName> symbolNames(const Binary &binary, const std::map<size_t, uint64_t> &placed) {
    bool relocatable = binary.header().file_type() == E_TYPE::ET_REL;
    bool arm = binary.header().machine_type() == ARCH::EM_ARM;
    std::vector<LoadedName> names;
    auto add = [&](const Symbol &symbol) {
        ELF_SYMBOL_TYPES type = symbol.type();
        bool function = type == ELF_SYMBOL_TYPES::STT_FUNC || type == ELF_SYMBOL_TYPES::STT_GNU_IFUNC;
        uint16_t section = symbol.shndx();
        if ((!function && type != ELF_SYMBOL_TYPES::STT_OBJECT) || symbol.name().empty() ||
            section == uint16_t(SYMBOL_SECTION_INDEX::SHN_UNDEF) ||
            section >= uint16_t(SYMBOL_SECTION_INDEX::SHN_LORESERVE))
            return;
        uint64_t ea = symbol.value();
        if (arm && function)
            ea &= ~uint64_t(1); // the Thumb bit
        if (relocatable) {
            auto base = placed.find(section);
            if (base == placed.end())
                return;
            ea += base->second;
        }
        names.push_back({ea, symbol.name()});
    };
    for (const Symbol &symbol : binary.static_symbols())
        add(symbol);
    for (const Symbol &symbol : binary.dynamic_symbols())
        add(symbol);
    return names;
}

// The pointers the dynamic linker binds to imports (GOT slots), named after the import; the PLT
// jumps through them.
std::vector<LoadedName> importSlotNames(const Binary &binary) {
    std::vector<LoadedName> names;
    if (binary.header().file_type() == E_TYPE::ET_REL)
        return names;
    auto add = [&](const Relocation &r) {
        if (r.has_symbol() && r.address() && !r.symbol().name().empty() &&
            r.symbol().shndx() == uint16_t(SYMBOL_SECTION_INDEX::SHN_UNDEF))
            names.push_back({r.address(), r.symbol().name()});
    };
    for (const Relocation &r : binary.pltgot_relocations())
        add(r);
    for (const Relocation &r : binary.dynamic_relocations())
        add(r);
    return names;
}

} // namespace

LoadedImage liefReferenceLoad(const std::string &path, const LoadOptions &options) {
    FileBytes file = readWholeFile(path);
    LoadedImage image;
    image.format = "ELF";
    ExecutableLayout layout;
    std::vector<std::string> imports;
    std::vector<LoadedName> names, slots;
    {
        // LIEF keeps copies of the whole file: they go before the segments' bytes are cut from it.
        std::optional<FileBytes> forLief = checkedForLief(path, file);
        auto binary =
            parseWithLief(path, "ELF", [&] { return Parser::parse(forLief ? *forLief : file, path); });
        image.arch = archOf(*binary);
        std::map<size_t, uint64_t> placed;
        layout.sections = allocatedSections(*binary, placed);
        if (layout.sections.empty())
            layout.sections = loadableSegments(*binary);
        layout.headerAddress = headerAddress(*binary);
        imports = importedNames(*binary);
        names = symbolNames(*binary, placed);
        slots = importSlotNames(*binary);
        if (binary->header().file_type() != E_TYPE::ET_REL && binary->entrypoint())
            image.entry = binary->entrypoint();
    }
    image.segments = layOutSections(path, file, layout, options.header);
    image.names = std::move(names);
    addExternSegment(path, image, imports);
    // After the extern names: a jump to an import's name goes to its extern item.
    image.names.insert(image.names.end(), slots.begin(), slots.end());
    keepNamesInSegments(image);
    return image;
}

} // namespace testing_support
