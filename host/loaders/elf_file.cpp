/*
 * Reads 32-bit and 64-bit ELF files of either byte order. The constructor checks the header, then
 * collects segments, sections, symbol tables and the dynamic entries, in that order: the dynamic
 * step maps addresses through the segments and looks for symbols itself only when the sections
 * gave none. Symbols and relocations are decoded on request from the table positions kept here.
 * Table counts are cut to what the file holds, and a number outside the file reads as zero.
 */
#include "host/loaders/elf_file.hpp"

#include <algorithm>
#include <cstring>

namespace host::elf {

namespace {

constexpr int64_t DT_NULL = 0, DT_PLTRELSZ = 2, DT_HASH = 4, DT_STRTAB = 5, DT_SYMTAB = 6, DT_RELA = 7,
                  DT_RELASZ = 8, DT_STRSZ = 10, DT_REL = 17, DT_RELSZ = 18, DT_PLTREL = 20, DT_JMPREL = 23,
                  DT_GNU_HASH = 0x6ffffef5;

// Entries of size entrySize from offset that the file holds whole, at most count.
uint64_t entriesInFile(uint64_t fileSize, uint64_t offset, uint64_t count, uint64_t entrySize) {
    // The offset is tested first so that the subtraction below cannot wrap. In a file of 100
    // bytes, a table of 24-byte entries at offset 60 has room for (100 - 60) / 24 = 1 entry, even
    // if its header claims 10.
    if (offset >= fileSize || entrySize == 0)
        return 0;
    return std::min(count, (fileSize - offset) / entrySize);
}

} // namespace

File::File(const std::string &path, const FileBytes &bytes) : path_(path), bytes_(bytes) {
    auto refuse = [&](const std::string &why) { throw LoadError(path + ": not a valid ELF file: " + why); };
    // The class byte decides which header length to require, so it is read before the full length
    // check, behind a guard of its own. A file too short to have that byte counts as 32-bit and is
    // refused just below.
    is64_ = bytes.size() > 4 && bytes[4] == 2;
    size_t headerSize = is64_ ? 64 : 52;
    if (bytes.size() < headerSize)
        refuse("its header is cut short");
    if ((bytes[4] != 1 && bytes[4] != 2) || (bytes[5] != 1 && bytes[5] != 2) || bytes[6] != 1)
        refuse("bad identification bytes");
    // word() takes its byte order from this flag, so it must be set before the first multi-byte
    // field is read.
    bigEndian_ = bytes[5] == 2;
    wordSize_ = is64_ ? 8 : 4;
    type_ = uint16_t(word(0x10, 2));
    machine_ = uint16_t(word(0x12, 2));
    entry_ = address(0x18);
    // e_phoff and e_shoff follow e_entry; e_phentsize follows e_flags and e_ehsize.
    uint64_t phoff = address(0x18 + wordSize_), shoff = address(0x18 + 2 * wordSize_);
    // This is the offset of e_phentsize: 24 + 3 * 8 + 6 = 54 in a 64-bit header, 24 + 3 * 4 + 6 =
    // 42 in a 32-bit one. The five fields read from here on are two bytes each.
    size_t sizes = 0x18 + 3 * wordSize_ + 6;
    uint64_t phentsize = word(sizes, 2), phnum = word(sizes + 2, 2);
    uint64_t shentsize = word(sizes + 4, 2), shnum = word(sizes + 6, 2), shstrndx = word(sizes + 8, 2);
    uint64_t phdrSize = is64_ ? 56 : 32, shdrSize = is64_ ? 64 : 40;
    // Larger entries are accepted, since the readers step by the stated size and use only the
    // fields they know.
    if ((phnum && phentsize < phdrSize) || (shnum && shentsize < shdrSize))
        refuse("its header tables have entries that are too small");
    // Testing phoff first keeps the subtraction from wrapping, and the product of two 16-bit
    // values cannot overflow 64 bits. The section table is checked in the same way.
    if (phnum && (phoff > bytes.size() || phnum * phentsize > bytes.size() - phoff))
        refuse("its program headers lie beyond the end of the file");
    if (shnum && (shoff > bytes.size() || shnum * shentsize > bytes.size() - shoff))
        refuse("its section headers lie beyond the end of the file");
    if (!phnum && !shnum)
        refuse("it has neither sections nor segments");
    readSegments(phoff, phnum, phentsize);
    readSections(shoff, shnum, shentsize, shstrndx);
    static_ = symbolTable(SHT_SYMTAB);
    dynamic_ = symbolTable(SHT_DYNSYM);
    readDynamic();
}

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of the
// field matters. The bytes 12 34 (hex) give 0x1234 in a big-endian file and 0x3412 in a
// little-endian one. The size may be at most 8.
uint64_t File::word(uint64_t at, size_t size) const {
    if (at > bytes_.size() || size > bytes_.size() - at)
        return 0; // callers check their tables first; this only keeps a stray read inside the file
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value |= uint64_t(bytes_[at + i]) << (8 * (bigEndian_ ? size - 1 - i : i));
    return value;
}

// The result is a view into the file's bytes, not a copy, so it must not outlive them. A string
// with no terminator ends where its table or the file ends, and a position outside the table gives
// an empty view.
std::string_view File::string(uint64_t tableOffset, uint64_t tableSize, uint64_t at) const {
    // The inner minimum keeps the sum from wrapping when a table claims an enormous size.
    uint64_t end =
        std::min<uint64_t>(bytes_.size(), tableOffset + std::min(tableSize, UINT64_MAX - tableOffset));
    if (tableOffset >= end || at >= end - tableOffset)
        return {};
    const char *start = reinterpret_cast<const char *>(bytes_.data() + tableOffset + at);
    size_t room = size_t(end - tableOffset - at);
    const void *nul = std::memchr(start, 0, room);
    return std::string_view(start, nul ? size_t(static_cast<const char *>(nul) - start) : room);
}

void File::readSegments(uint64_t offset, uint64_t count, uint64_t entrySize) {
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = offset + i * entrySize;
        Segment s;
        s.type = uint32_t(word(at, 4));
        // The two classes order these fields differently: the flags follow the type in a 64-bit
        // entry, but come after the memory size in a 32-bit one. The gap before the file size is
        // the physical address, which is not kept.
        if (is64_) {
            s.flags = uint32_t(word(at + 4, 4));
            s.offset = word(at + 8, 8);
            s.address = word(at + 16, 8);
            s.fileSize = word(at + 32, 8);
            s.memorySize = word(at + 40, 8);
        } else {
            s.offset = word(at + 4, 4);
            s.address = word(at + 8, 4);
            s.fileSize = word(at + 16, 4);
            s.memorySize = word(at + 20, 4);
            s.flags = uint32_t(word(at + 24, 4));
        }
        if (s.type != PT_NULL && s.fileSize > bytes_.size())
            throw LoadError(path_ + ": segment " + std::to_string(i) + " claims " +
                            std::to_string(s.fileSize) + " bytes, more than the whole file (" +
                            std::to_string(bytes_.size()) + " bytes)");
        segments_.push_back(s);
    }
}

void File::readSections(uint64_t offset, uint64_t count, uint64_t entrySize, uint64_t namesIndex) {
    sections_.resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = offset + i * entrySize;
        Section &s = sections_[size_t(i)];
        s.type = uint32_t(word(at + 4, 4));
        s.flags = address(at + 8);
        s.address = address(at + 8 + wordSize_);
        s.offset = address(at + 8 + 2 * wordSize_);
        s.size = address(at + 8 + 3 * wordSize_);
        s.link = uint32_t(word(at + 8 + 4 * wordSize_, 4));
        s.alignment = address(at + 16 + 4 * wordSize_);
    }
    // Names need a second pass, because the section that holds them can stand anywhere in the
    // table and its offset must be known first. An index outside the table leaves the sections
    // unnamed.
    const Section *names = namesIndex < count ? &sections_[size_t(namesIndex)] : nullptr;
    for (uint64_t i = 0; i < count; ++i) {
        Section &s = sections_[size_t(i)];
        if (names) {
            std::string_view name = string(names->offset, names->size, word(offset + i * entrySize, 4));
            s.name.assign(name);
        }
        // SHT_NOBITS sections, such as .bss, take no room in the file, so their size may rightly
        // exceed it. The name is assigned before this check so that the message can show it.
        if (s.type != SHT_NULL && s.type != SHT_NOBITS && s.size > bytes_.size())
            throw LoadError(path_ + ": section " + s.name + " claims " + std::to_string(s.size) +
                            " bytes, more than the whole file (" + std::to_string(bytes_.size()) + " bytes)");
    }
}

Table File::symbolTable(uint32_t sectionType) const {
    auto found = std::find_if(sections_.begin(), sections_.end(),
                              [&](const Section &s) { return s.type == sectionType; });
    Table table;
    if (found == sections_.end())
        return table;
    uint64_t entrySize = is64_ ? 24 : 16;
    table.offset = found->offset;
    table.count = entriesInFile(bytes_.size(), found->offset, found->size / entrySize, entrySize);
    // A symbol table's link field is the index of the section with its strings. If it is out of
    // range, the symbols are still counted, but no string table is recorded for them.
    if (found->link < sections_.size()) {
        table.stringsOffset = sections_[found->link].offset;
        table.stringsSize = sections_[found->link].size;
    }
    return table;
}

// The index is not compared with table.count, so callers must stay below it. The low four bits of
// the info byte are the type; the binding in the high bits is dropped.
Symbol File::symbol(const Table &table, uint64_t index) const {
    Symbol s;
    uint64_t at = table.offset + index * (is64_ ? 24 : 16);
    uint8_t info = uint8_t(word(at + (is64_ ? 4 : 12), 1));
    s.type = info & 0xf;
    s.section = uint16_t(word(at + (is64_ ? 6 : 14), 2));
    s.value = address(at + (is64_ ? 8 : 4));
    s.name = string(table.stringsOffset, table.stringsSize, word(at, 4));
    return s;
}

void File::readDynamic() {
    auto dynamic = std::find_if(segments_.begin(), segments_.end(),
                                [](const Segment &s) { return s.type == PT_DYNAMIC; });
    if (dynamic == segments_.end())
        return;
    uint64_t entrySize = 2 * wordSize_;
    uint64_t count = entriesInFile(bytes_.size(), dynamic->offset, dynamic->fileSize / entrySize, entrySize);
    bool pltRelKnown = false;
    std::optional<uint64_t> symbols, strings, hash, gnuHash;
    uint64_t stringsSize = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t at = dynamic->offset + i * entrySize;
        // Tags are signed, so a 32-bit one is sign-extended: 0xffffffff becomes -1, just as in a
        // 64-bit file.
        int64_t tag = is64_ ? int64_t(word(at, 8)) : int64_t(int32_t(word(at, 4)));
        uint64_t value = address(at + wordSize_);
        switch (tag) {
        case DT_NULL:
            // A break here leaves only the switch, so moving the index to the end is what stops
            // the loop.
            i = count;
            break;
        case DT_JMPREL:
            jmpRel_ = value, hasJmpRel_ = true;
            break;
        case DT_PLTRELSZ:
            jmpRelSize_ = value;
            break;
        case DT_PLTREL:
            jmpRelHasAddends_ = value == uint64_t(DT_RELA), pltRelKnown = true;
            break;
        case DT_RELA:
            rela_ = value, hasRela_ = true;
            break;
        case DT_RELASZ:
            relaSize_ = value;
            break;
        case DT_REL:
            rel_ = value, hasRel_ = true;
            break;
        case DT_RELSZ:
            relSize_ = value;
            break;
        case DT_SYMTAB:
            symbols = value;
            break;
        case DT_STRTAB:
            strings = value;
            break;
        case DT_STRSZ:
            stringsSize = value;
            break;
        case DT_HASH:
            hash = value;
            break;
        case DT_GNU_HASH:
            gnuHash = value;
            break;
        default:
            break;
        }
    }
    // Without DT_PLTREL the form follows the class: entries with addends for 64-bit files, without
    // for 32-bit ones.
    if (!pltRelKnown)
        jmpRelHasAddends_ = is64_;
    // Without section headers (as packers leave a file) the dynamic section finds the symbols.
    if (dynamic_.count == 0 && symbols && strings) {
        std::optional<uint64_t> at = offsetOf(*symbols), stringsAt = offsetOf(*strings);
        if (at && stringsAt) {
            // The dynamic section does not state how many symbols there are, so the count comes
            // from a hash table. DT_HASH is preferred because it stores the number directly; with
            // neither table the count stays 0.
            uint64_t count = hash ? hashedSymbolCount(*hash) : gnuHash ? gnuHashedSymbolCount(*gnuHash) : 0;
            dynamic_.offset = *at;
            dynamic_.count = entriesInFile(bytes_.size(), *at, count, is64_ ? 24 : 16);
            dynamic_.stringsOffset = *stringsAt;
            dynamic_.stringsSize = stringsSize;
        }
    }
}

uint64_t File::hashedSymbolCount(uint64_t table) const {
    std::optional<uint64_t> at = offsetOf(table);
    return at ? word(*at + 4, 4) : 0; // nchain: one chain entry per symbol
}

uint64_t File::gnuHashedSymbolCount(uint64_t table) const {
    // Past the highest bucket's first symbol, its chain runs to the entry whose low bit is set.
    std::optional<uint64_t> at = offsetOf(table);
    if (!at)
        return 0;
    // The layout is a 16-byte header, the bloom filter in words of the file's class, the buckets
    // of four bytes each, then the chains.
    uint64_t buckets = word(*at, 4), first = word(*at + 4, 4), bloomWords = word(*at + 8, 4);
    uint64_t bucketsAt = *at + 16 + bloomWords * wordSize_;
    // Limiting both counts by the file size also bounds the loop over the buckets.
    if (buckets > bytes_.size() / 4 || bloomWords > bytes_.size() / wordSize_)
        return 0;
    uint64_t highest = 0;
    for (uint64_t i = 0; i < buckets; ++i)
        highest = std::max(highest, word(bucketsAt + 4 * i, 4));
    // Empty buckets hold 0, so here nothing is hashed and only the symbols before the first hashed
    // one are known to exist.
    if (highest < first)
        return first;
    uint64_t chainsAt = bucketsAt + 4 * buckets;
    // Chain entries start at symbol number first. With first = 1 and highest = 5, the walk begins
    // at chain entry 4; if the low bit is clear there and set in entry 5, the last symbol is 6 and
    // the count is 7.
    for (uint64_t symbol = highest; (symbol - first) * 4 < bytes_.size(); ++symbol) {
        uint64_t entry = chainsAt + 4 * (symbol - first);
        if (entry + 4 > bytes_.size())
            return 0;
        if (word(entry, 4) & 1)
            return symbol + 1;
    }
    return 0;
}

// Maps a virtual address to a file offset through the first loadable segment that covers it. With
// a segment at address 0x2000 and offset 0x1000, 0x2010 becomes 0x1010. Comparing the distance
// from the start avoids an end address that could wrap.
std::optional<uint64_t> File::offsetOf(uint64_t at) const {
    for (const Segment &s : segments_)
        if (s.type == PT_LOAD && s.address <= at && at - s.address < s.memorySize)
            return s.offset + (at - s.address);
    return std::nullopt;
}

std::vector<Relocation> File::relocations(uint64_t at, uint64_t size, bool withAddends) const {
    std::vector<Relocation> out;
    std::optional<uint64_t> offset = offsetOf(at);
    if (!offset)
        return out;
    // An addend only widens the step between entries; its value is not returned.
    uint64_t entrySize = wordSize_ * (withAddends ? 3 : 2);
    uint64_t count = entriesInFile(bytes_.size(), *offset, size / entrySize, entrySize);
    out.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t entry = *offset + i * entrySize;
        uint64_t info = address(entry + wordSize_);
        // The symbol index is the upper part of the info field, above a type of 32 bits in 64-bit
        // files and 8 bits in 32-bit ones. Thus 0x500000007 and 0x507 both give symbol 5.
        out.push_back({address(entry), uint32_t(is64_ ? info >> 32 : info >> 8)});
    }
    return out;
}

std::vector<Relocation> File::pltRelocations() const {
    return hasJmpRel_ ? relocations(jmpRel_, jmpRelSize_, jmpRelHasAddends_) : std::vector<Relocation>();
}

// When both kinds of table are present, only the one with addends is read.
std::vector<Relocation> File::dynamicRelocations() const {
    if (hasRela_)
        return relocations(rela_, relaSize_, true);
    if (hasRel_)
        return relocations(rel_, relSize_, false);
    return {};
}

} // namespace host::elf
