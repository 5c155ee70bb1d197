// The background analysis: instruction items over the code segments, the references they make
// and the functions they form, found on a thread of its own on copies of their flags and taken
// into the database on the user-interface thread.
#pragma once

#include "host/analysis/code_runs.hpp"
#include "host/analysis/decoded_instruction.hpp"
#include "host/analysis/disassembler.hpp"
#include "host/analysis/references.hpp"
#include "host/kernel/database.hpp"
#include "host/kernel/reference_blocks.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class Face;
class Store;

class Analysis {
public:
    // saveFailed gets the reason when the results cannot be saved. Without references the
    // analysis finds instructions only (no references, no functions).
    Analysis(Database &db, Store &store, Face &face, bool alreadyDone,
             std::function<void(const std::string &)> saveFailed, bool references = true);
    ~Analysis();

    // Something to analyse: code segments with bytes, a known architecture, not done yet.
    bool pending() const { return !done_; }
    // How much of the code the thread has gone through, from 0 to 100.
    unsigned percentDone() const { return bytesTotal_ ? unsigned(bytesDone_ * 100 / bytesTotal_) : 100; }
    // Starts the thread (once).
    void start();
    // Takes the result in when the thread has finished; true when the analysis is done.
    bool poll();
    // Starts if needed and blocks until done, with a progress line at most every second.
    void wait();

private:
    void work();
    // Instructions found over every code segment.
    size_t findAll();
    // One instruction of code segment n (its index in segments_) with the references it makes
    // [refs, refsEnd), or a run of them.
    void take(size_t n, const DecodedInstruction &insn, const Reference *refs, const Reference *refsEnd,
              size_t &found);
    void takeRun(size_t n, const InstructionRun &run, size_t &found);
    void findFunctions();
    // Where the instructions from start on end without a break, at most at limit.
    uint64_t codeEnd(uint64_t start, uint64_t limit) const;
    // Index in segments_ of the code segment that holds ea, or -1.
    long codeSegmentOf(uint64_t ea) const;
    void finish();

    Database &db_;
    Store &store_;
    Face &face_;
    std::function<void(const std::string &)> saveFailed_;
    bool done_;
    std::vector<size_t> segments_; // the code segments
    std::vector<ItemFlags> results_;
    bool references_;
    std::optional<AddressRanges> space_; // the segments, copied when the thread starts
    std::vector<uint64_t> knownStarts_;  // names and the entry point, copied likewise
    std::vector<Reference> refs_;        // found, until they are packed
    std::vector<ReferenceBlock> packed_; // the references as the database keeps them
    size_t referenceCount_ = 0;
    CodeRuns runs_; // of the instructions of the listing
    FunctionMap functions_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<size_t> bytesDone_{0};
    size_t bytesTotal_ = 0;
    std::mutex lock_;
    std::condition_variable finished_;
    bool threadDone_ = false;
    size_t instructions_ = 0;
    std::string failure_; // why the thread stopped early
};

} // namespace host
