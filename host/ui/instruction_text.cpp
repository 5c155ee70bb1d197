/*
 * Decodes one instruction at a time into text and puts names in place of addresses in its
 * operands. decode() answers from the cache or calls make(), which runs Capstone, picks one target
 * (branch first, then memory, then immediate) and writes the label over the operand. Since the
 * cache is keyed by address alone, clear() has to be called when names or bytes change.
 */
#include "host/ui/instruction_text.hpp"

#include "host/analysis/capstone_operands.hpp"
#include "host/analysis/references.hpp"
#include "host/kernel/display_names.hpp"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

constexpr size_t kCacheRows = 512;
constexpr size_t kMnemonicWidth = 8;

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Replaces the number `value` as the decoder wrote it ("0x4010", "#0x4010") with label.
bool replaceNumber(std::string &operands, uint64_t value, const std::string &label) {
    char token[24];
    std::snprintf(token, sizeof token, "0x%" PRIx64, value);
    size_t length = std::strlen(token);
    // Searched from the right, and only whole numbers count: for 0x40 the start of "0x4010" is
    // passed over because a 1 follows.
    for (size_t at = operands.rfind(token); at != std::string::npos;
         at = at ? operands.rfind(token, at - 1) : std::string::npos) {
        size_t end = at + length;
        if ((at == 0 || !isNameChar(operands[at - 1])) &&
            (end == operands.size() || !isNameChar(operands[end]))) {
            size_t from = at > 0 && operands[at - 1] == '#' ? at - 1 : at;
            operands.replace(from, end - from, label);
            return true;
        }
    }
    return false;
}

// "[rip + 0x10]" or "[0x4010]" becomes "[label]".
bool replaceMemory(std::string &operands, const std::string &label) {
    size_t open = operands.find('[');
    size_t close = open == std::string::npos ? open : operands.find(']', open);
    if (close == std::string::npos)
        return false;
    operands.replace(open + 1, close - open - 1, label);
    return true;
}

} // namespace

// Operands and groups, for the targets, only when there is a database to name them.
InstructionText::InstructionText(Arch arch, const Database *db) : decoder_(arch, db != nullptr), db_(db) {}

bool InstructionText::inDatabase(uint64_t ea) const {
    // Compared at full width first: narrowed to a 32-bit ea_t, 0x100401000 would become 0x401000
    // and could match a wrong segment.
    return db_ && ea <= uint64_t(BADADDR - 1) && db_->segmentAt(ea_t(ea));
}

const InstructionText::Decoded &InstructionText::decode(uint64_t ea, const uint8_t *bytes, size_t size) {
    auto found = cache_.find(ea);
    if (found != cache_.end())
        return found->second;
    // Emptied as a whole rather than row by row, so a reference from an earlier decode() may die
    // here; copy what has to last.
    if (cache_.size() >= kCacheRows)
        cache_.clear();
    return cache_.emplace(ea, make(ea, bytes, size)).first->second;
}

InstructionText::Decoded InstructionText::make(uint64_t ea, const uint8_t *bytes, size_t size) const {
    Decoded out;
    cs_insn *insn = nullptr;
    if (!decoder_.valid() || cs_disasm(decoder_.handle(), bytes, size, ea, 1, &insn) != 1) {
        if (insn)
            cs_free(insn, 1);
        return out;
    }
    out.text = insn->mnemonic;
    std::string operands = insn->op_str;
    DecodedInstruction d = describeInstruction(decoder_.arch(), *insn);
    // Mnemonic and operands are copied by now; insn must not be used from here on.
    cs_free(insn, 1);

    // Returns the text to show and records the target; mangled is set only when demangling changed
    // the name, not when an address stands in for a missing one.
    auto labelOf = [&](uint64_t target) {
        std::string name = nameOf(*db_, ea_t(target));
        std::string shown = name.empty() ? segmentAddress(*db_, ea_t(target)) : demangle(name);
        if (shown != name && !name.empty())
            out.mangled = name;
        out.target = target;
        return shown;
    };
    if (d.branchTarget && inDatabase(*d.branchTarget)) {
        operands = labelOf(*d.branchTarget);
    } else if (d.memoryTarget && inDatabase(*d.memoryTarget)) {
        std::string label = labelOf(*d.memoryTarget);
        // With no label in the text, the row must not claim a target either, so both fields are
        // taken back.
        if (!(decoder_.arch() == CS_ARCH_X86 ? replaceMemory(operands, label)
                                             : replaceNumber(operands, *d.memoryTarget, label)))
            out.target.reset(), out.mangled.clear();
    } else if (d.immediate && mayBeAddress(*d.immediate) && inDatabase(*d.immediate)) {
        std::string label = labelOf(*d.immediate);
        if (!replaceNumber(operands, *d.immediate, label))
            out.target.reset(), out.mangled.clear();
    }
    if (!operands.empty()) {
        // "mov" is padded to 8 characters; an 11-letter mnemonic gets 12, so one space remains.
        out.text.resize(std::max<size_t>(out.text.size() + 1, kMnemonicWidth), ' '); // operands line up
        out.text += operands;
    }
    return out;
}

} // namespace host
