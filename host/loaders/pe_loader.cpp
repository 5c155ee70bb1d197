// PE executables and DLLs.
#include "host/loaders/lief_parse.hpp"
#include "host/loaders/section_layout.hpp"

#include <LIEF/PE.hpp>

namespace host {

namespace {

using namespace LIEF::PE;

Arch archOf(const Binary &binary) {
    switch (binary.header().machine()) {
    case MACHINE_TYPES::IMAGE_FILE_MACHINE_I386:
        return Arch::X86;
    case MACHINE_TYPES::IMAGE_FILE_MACHINE_AMD64:
        return Arch::X86_64;
    case MACHINE_TYPES::IMAGE_FILE_MACHINE_ARM:
        return Arch::Arm;
    // Both of these machine types mean Thumb code, unlike plain ARM above.
    case MACHINE_TYPES::IMAGE_FILE_MACHINE_ARMNT:
    case MACHINE_TYPES::IMAGE_FILE_MACHINE_THUMB:
        return Arch::Thumb;
    case MACHINE_TYPES::IMAGE_FILE_MACHINE_ARM64:
        return Arch::Arm64;
    default:
        return Arch::Unknown;
    }
}

// Addresses in a PE section header are relative to the image base, which is added here so that the
// layout works with absolute addresses.
SectionInfo sectionInfo(const Section &section, uint64_t imageBase) {
    SectionInfo info;
    info.name = section.name();
    info.address = imageBase + section.virtual_address();
    // A virtual size of 0 falls back to the size in the file. Otherwise the file size may be the
    // larger one because of padding: with 0x1234 in memory and 0x1400 in the file, layOutSections
    // takes only 0x1234 bytes.
    info.size = section.virtual_size() ? section.virtual_size() : section.sizeof_raw_data();
    info.fileOffset = section.pointerto_raw_data();
    info.fileSize = section.sizeof_raw_data();
    info.executable = section.has_characteristic(SECTION_CHARACTERISTICS::IMAGE_SCN_MEM_EXECUTE) ||
                      section.has_characteristic(SECTION_CHARACTERISTICS::IMAGE_SCN_CNT_CODE);
    // Both conditions are needed: a section that carries the flag but also has bytes in the file
    // is loaded with those bytes.
    info.uninitialised =
        section.sizeof_raw_data() == 0 &&
        section.has_characteristic(SECTION_CHARACTERISTICS::IMAGE_SCN_CNT_UNINITIALIZED_DATA);
    return info;
}

// Exports at their code or data, imports at their slot of the import address table.
std::vector<LoadedName> symbolNames(const Binary &binary, uint64_t imageBase) {
    std::vector<LoadedName> names;
    // Exports known only by ordinal have no name and are skipped.
    if (binary.has_exports())
        for (const ExportEntry &entry : binary.get_export().entries())
            if (!entry.name().empty())
                names.push_back({imageBase + entry.address(), entry.name()});
    if (binary.has_imports())
        for (const Import &import : binary.imports())
            for (const ImportEntry &entry : import.entries())
                if (!entry.name().empty() && entry.iat_address())
                    names.push_back({imageBase + entry.iat_address(), entry.name()});
    return names;
}

} // namespace

LoadedImage loadPe(const std::string &path, const FileBytes &file, const LoadOptions &options) {
    auto binary = parseWithLief(path, "PE", [&] { return Parser::parse(file, path); });
    LoadedImage image;
    image.format = "PE";
    image.arch = archOf(*binary);
    uint64_t imageBase = binary->optional_header().imagebase();
    ExecutableLayout layout;
    for (const Section &section : binary->sections())
        layout.sections.push_back(sectionInfo(section, imageBase));
    // The headers are mapped at the image base itself.
    layout.headerAddress = imageBase;
    // Section offsets refer to the whole file, so the segments can be left as ranges of the file
    // at path when bytesInPlace asks for it.
    image.segments = layOutSections(path, file, layout, options.header, options.bytesInPlace);
    image.names = symbolNames(*binary, imageBase);
    // An entry point of 0 means that there is none, as in some DLLs; adding the base would wrongly
    // make the file header the entry.
    if (binary->optional_header().addressof_entrypoint())
        image.entry = imageBase + binary->optional_header().addressof_entrypoint();
    // Drops names that fall outside the segments, so the segments must already be laid out.
    keepNamesInSegments(image);
    return image;
}

} // namespace host
