// ELF executables, shared libraries and objects.
#include "host/loaders/lief_parse.hpp"
#include "host/loaders/section_layout.hpp"

#include <LIEF/ELF.hpp>

#include <set>

namespace host {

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

std::vector<SectionInfo> allocatedSections(const Binary &binary) {
    // Objects leave every section at 0: lay them out one after the other, as a linker would.
    bool relocatable = binary.header().file_type() == E_TYPE::ET_REL;
    uint64_t next = 0;
    std::vector<SectionInfo> sections;
    for (const Section &section : binary.sections()) {
        if (!section.has(ELF_SECTION_FLAGS::SHF_ALLOC))
            continue;
        bool nobits = section.type() == ELF_SECTION_TYPES::SHT_NOBITS;
        if (nobits && section.has(ELF_SECTION_FLAGS::SHF_TLS))
            continue; // .tbss is a template that takes no address space of its own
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
        sections.push_back(std::move(info));
    }
    return sections;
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

} // namespace

LoadedImage loadElf(const std::string &path, const FileBytes &file, const LoadOptions &options) {
    auto binary = parseWithLief(path, "ELF", [&] { return Parser::parse(file, path); });
    LoadedImage image;
    image.format = "ELF";
    image.arch = archOf(*binary);
    ExecutableLayout layout;
    layout.sections = allocatedSections(*binary);
    layout.headerAddress = headerAddress(*binary);
    image.segments = layOutSections(path, file, layout, options.header);
    try {
        addExternSegment(image, importedNames(*binary));
    } catch (const LoadError &error) {
        throw LoadError(path + ": " + error.what());
    }
    return image;
}

} // namespace host
