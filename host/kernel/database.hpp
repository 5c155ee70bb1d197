// The open database: segments with their bytes and item flags, the comments and the names.
#pragma once

#include "host/kernel/address_map.hpp"
#include "host/kernel/comment_map.hpp"
#include "host/kernel/item_flags.hpp"
#include "host/kernel/segment_bytes.hpp"
#include "host/loaders/image.hpp"
#include "sdk/segments.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

struct Segment {
    segment_t seg; // handed to plug-ins: its address stays put while the database is open
    std::string name;
    std::string cls;
    SegmentBytes bytes; // at most seg.size() stored; the rest reads as 0
    ItemFlags flags;
};

// A function of the analysis: [start, end), and for a thunk the import pointer it jumps through.
struct Function {
    ea_t start = 0;
    ea_t end = 0;
    ea_t importSlot = BADADDR;
};

using FunctionMap = AddressMap<Function>; // by start
using NameMap = AddressMap<std::string>;

class Database {
public:
    // Takes the image's segments, items and comments; throws LoadError for what does not fit
    // this host's addresses or overlaps.
    explicit Database(LoadedImage image);

    Arch arch() const { return arch_; }
    // Where execution starts, when the file said.
    std::optional<ea_t> entry() const { return entry_; }
    bool wantsAnalysis() const { return analyse_; }

    size_t segmentCount() const { return segments_.size(); }
    Segment &segment(size_t n) { return *segments_[n]; }
    const Segment &segment(size_t n) const { return *segments_[n]; }
    // Index of the segment that holds ea, or -1. Remembers the last hit: scans read in runs.
    long find(ea_t ea) const;
    Segment *segmentAt(ea_t ea) const;
    long indexOf(const segment_t *s) const;

    uchar byte(ea_t ea) const;
    void read(void *buf, size_t size, ea_t ea) const;
    // Whether the database holds the byte (a segment's stored bytes), and where that may change.
    bool isLoaded(ea_t ea) const;
    ea_t loadedRunEnd(ea_t ea, ea_t maxea) const;

    ItemClass itemClass(ea_t ea) const;
    ea_t itemHead(ea_t ea) const;
    ea_t itemEnd(ea_t ea) const;

    CommentMap &comments(bool repeatable) { return repeatable ? repeatable_ : regular_; }
    const CommentMap &comments(bool repeatable) const { return repeatable ? repeatable_ : regular_; }

    // One name per address, from the file's symbols.
    const NameMap &names() const { return names_; }
    const std::string *nameAt(ea_t ea) const;
    // The address of a name, compared exactly; the lowest one of a name given twice.
    std::optional<ea_t> addressOfName(const std::string &name) const;
    // The names of a database made from the same image, handed over whole before any search:
    // a new database takes its names this way rather than reading a million back.
    void adoptNames(NameMap names) { names_ = std::move(names); }
    NameMap releaseNames() { return std::move(names_); }
    // Gives ea the name, or takes its name away when name is empty. The caller checks that no
    // other address has the name.
    void setName(ea_t ea, const std::string &name);

    const FunctionMap &functions() const { return functions_; }
    // The function that holds ea, or null.
    const Function *functionAt(ea_t ea) const;
    void setFunctions(FunctionMap functions) { functions_ = std::move(functions); }

private:
    void addSegment(LoadedSegment &s);
    // The first name given for an address, in address order.
    void addNames(std::vector<LoadedName> &names);
    // Makes the index of addresses by name, once.
    void indexNames() const;

    Arch arch_;
    bool analyse_;
    std::optional<ea_t> entry_;
    FunctionMap functions_;
    std::vector<std::unique_ptr<Segment>> segments_; // by start address
    mutable std::atomic<size_t> lastHit_{0};
    CommentMap regular_, repeatable_;
    NameMap names_;
    mutable std::once_flag addressesMade_;
    mutable std::unordered_map<std::string, ea_t> addresses_; // of the names
};

// "0x401000" for messages.
std::string hexAddress(uint64_t ea);

} // namespace host
