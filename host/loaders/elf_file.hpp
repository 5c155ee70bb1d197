// An ELF file's headers, symbol tables and dynamic relocations, read in place from its bytes.
// Every read is checked against the file: tables that run past its end are read as far as it holds
// them, and names outside their string table read as empty.
#pragma once

#include "host/loaders/loaders.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::elf {

constexpr uint16_t ET_REL = 1;
constexpr uint16_t EM_386 = 3, EM_ARM = 40, EM_X86_64 = 62, EM_AARCH64 = 183;
constexpr uint32_t PT_NULL = 0, PT_LOAD = 1, PT_DYNAMIC = 2;
constexpr uint32_t PF_X = 1;
constexpr uint32_t SHT_NULL = 0, SHT_SYMTAB = 2, SHT_NOBITS = 8, SHT_DYNSYM = 11;
constexpr uint64_t SHF_ALLOC = 0x2, SHF_EXECINSTR = 0x4, SHF_TLS = 0x400;
constexpr uint8_t STT_OBJECT = 1, STT_FUNC = 2, STT_GNU_IFUNC = 10;
constexpr uint16_t SHN_UNDEF = 0, SHN_LORESERVE = 0xff00;

struct Segment {
    uint32_t type = 0, flags = 0;
    uint64_t offset = 0, address = 0, fileSize = 0, memorySize = 0;
};

struct Section {
    std::string name;
    uint32_t type = 0, link = 0;
    uint64_t flags = 0, address = 0, offset = 0, size = 0, alignment = 0;
};

struct Symbol {
    std::string_view name; // into the file's bytes
    uint64_t value = 0;
    uint8_t type = 0;
    uint16_t section = 0;
};

// A relocation of the dynamic linker: where it writes, and the dynamic symbol it binds (0: none).
struct Relocation {
    uint64_t address = 0;
    uint32_t symbol = 0;
};

// Where a table of fixed-size entries lies in the file and which string table names them.
struct Table {
    uint64_t offset = 0, count = 0;
    uint64_t stringsOffset = 0, stringsSize = 0;
};

class File {
public:
    // Checks the identification and the header tables; a LoadError says what is wrong.
    File(const std::string &path, const FileBytes &bytes);

    uint16_t type() const { return type_; }
    uint16_t machine() const { return machine_; }
    uint64_t entry() const { return entry_; }
    const std::vector<Segment> &segments() const { return segments_; }
    const std::vector<Section> &sections() const { return sections_; } // by index, the null one first

    // The symbol table (.symtab) and the dynamic one (.dynsym); empty when the file has none.
    const Table &staticSymbols() const { return static_; }
    const Table &dynamicSymbols() const { return dynamic_; }
    Symbol symbol(const Table &table, uint64_t index) const;

    // The relocations the PLT's slots take (DT_JMPREL), then the other dynamic ones (DT_RELA or
    // DT_REL), as the dynamic section lists them.
    std::vector<Relocation> pltRelocations() const;
    std::vector<Relocation> dynamicRelocations() const;

private:
    uint64_t word(uint64_t at, size_t size) const;
    uint64_t address(uint64_t at) const { return word(at, wordSize_); }
    std::string_view string(uint64_t tableOffset, uint64_t tableSize, uint64_t at) const;
    void readSegments(uint64_t offset, uint64_t count, uint64_t entrySize);
    void readSections(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t namesIndex);
    Table symbolTable(uint32_t sectionType) const;
    void readDynamic();
    // How many dynamic symbols a SysV or GNU hash table (at its address) covers.
    uint64_t hashedSymbolCount(uint64_t table) const;
    uint64_t gnuHashedSymbolCount(uint64_t table) const;
    // The file offset of a loaded address, or nothing when no loadable segment holds it.
    std::optional<uint64_t> offsetOf(uint64_t address) const;
    std::vector<Relocation> relocations(uint64_t address, uint64_t size, bool withAddends) const;

    const std::string &path_;
    const FileBytes &bytes_;
    bool is64_ = false, bigEndian_ = false;
    size_t wordSize_ = 4;
    uint16_t type_ = 0, machine_ = 0;
    uint64_t entry_ = 0;
    std::vector<Segment> segments_;
    std::vector<Section> sections_;
    Table static_, dynamic_;
    // From the dynamic section: the PLT's relocations, and the others with and without addends.
    uint64_t jmpRel_ = 0, jmpRelSize_ = 0, rela_ = 0, relaSize_ = 0, rel_ = 0, relSize_ = 0;
    bool jmpRelHasAddends_ = true, hasJmpRel_ = false, hasRela_ = false, hasRel_ = false;
};

} // namespace host::elf
