#include "host/kernel/analysis.hpp"

#include "host/analysis/disassembler.hpp"
#include "host/analysis/functions.hpp"
#include "host/kernel/face.hpp"
#include "host/kernel/store.hpp"
#include "platform/system.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <vector>

namespace host {

namespace {
// Large segments are decoded in pieces of this size on all processors; a piece's instructions
// are held until they are taken in, so the pieces stay small.
constexpr size_t kPieceSize = size_t(64) << 10;

bool isCode(const Segment &s) {
    return s.seg.type == SEG_CODE || s.cls == "CODE";
}
} // namespace

Analysis::Analysis(Database &db, Store &store, Face &face, bool alreadyDone,
                   std::function<void(const std::string &)> saveFailed, bool references)
    : db_(db), store_(store), face_(face), saveFailed_(std::move(saveFailed)), done_(true),
      references_(references) {
    if (alreadyDone || !db.wantsAnalysis() || db.arch() == Arch::Unknown)
        return;
    for (size_t i = 0; i < db.segmentCount(); ++i) {
        const Segment &s = db.segment(i);
        if (isCode(s) && !s.bytes.empty()) {
            segments_.push_back(i);
            bytesTotal_ += s.bytes.stored();
        }
    }
    done_ = segments_.empty();
}

Analysis::~Analysis() {
    cancel_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Analysis::start() {
    if (done_ || thread_.joinable())
        return;
    for (size_t n : segments_)
        results_.push_back(db_.segment(n).flags);
    if (references_) {
        std::vector<std::pair<uint64_t, uint64_t>> ranges;
        for (size_t i = 0; i < db_.segmentCount(); ++i)
            ranges.emplace_back(db_.segment(i).seg.start_ea, db_.segment(i).seg.end_ea);
        space_.emplace(std::move(ranges));
        for (const auto &[ea, name] : db_.names())
            knownStarts_.push_back(ea);
        if (db_.entry())
            knownStarts_.push_back(*db_.entry());
    }
    if (references_) {
        // Room for more than code makes (about one in six instructions references something):
        // pages never touched cost nothing, while growing would copy every reference.
        refs_.reserve(bytesTotal_ / 12);
    }
    thread_ = std::thread(&Analysis::work, this);
}

void Analysis::work() {
    size_t found = 0;
    std::string failure;
    try {
        found = findAll();
    } catch (const std::bad_alloc &) {
        failure = "out of memory";
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown failure";
    }
    std::lock_guard<std::mutex> hold(lock_);
    instructions_ = found;
    failure_ = std::move(failure);
    threadDone_ = true;
    finished_.notify_all();
}

size_t Analysis::findAll() {
    size_t before = 0;
    size_t found = 0;
    unsigned threads = platform::logicalProcessorCount();
    for (size_t i = 0; i < segments_.size() && !cancel_; ++i) {
        const Segment &s = db_.segment(segments_[i]);
        size_t size = size_t(s.bytes.stored());
        results_[i].reserveAll();
        // Each piece's bytes are read from the database as the piece is decoded: a large segment
        // is never copied whole.
        decodeInstructionRuns(
            db_.arch(), s.seg.start_ea,
            [&s](size_t offset, uint8_t *out, size_t count) { s.bytes.read(offset, out, count); }, size,
            references_, references_ ? &*space_ : nullptr,
            [&](const InstructionRun &run) { takeRun(i, run, found); }, cancel_,
            [&](size_t done, size_t) { bytesDone_ = before + done; }, threads, kPieceSize);
        before += size;
        bytesDone_ = before;
        runs_.endSegment();
    }
    if (references_ && !cancel_) {
        sortReferences(refs_, threads);
        findFunctions();
        // Packed here, on every thread, rather than while the user-interface thread saves them;
        // the blocks are all that is kept of them.
        packed_ = packReferences(refs_, threads);
        referenceCount_ = refs_.size();
        // Swapped out, not assigned {}: that would clear them and keep their memory for the session.
        std::vector<Reference>().swap(refs_);
    }
    return found;
}

void Analysis::takeRun(size_t n, const InstructionRun &run, size_t &found) {
    ItemFlags &flags = results_[n];
    const DecodedInstruction *first = run.first;
    size_t count = run.count;
    uint64_t base = db_.segment(segments_[n]).seg.start_ea;
    uint64_t from = first->ea - base, to = first[count - 1].ea + first[count - 1].size - base;
    if (count == 1 || to > flags.size() || !flags.allUnknown(from, to - from)) {
        const Reference *refs = run.refs, *refsEnd = run.refs + run.refCount;
        for (size_t i = 0; i < count; ++i) {
            const Reference *own = refs;
            while (refs != refsEnd && refs->from == first[i].ea)
                ++refs;
            take(n, first[i], own, refs, found);
        }
        return;
    }
    // Nothing of the run's bytes explored yet: every instruction of it is added, none checked again.
    flags.growTo(to);
    for (size_t i = 0; i < count; ++i)
        flags.markUnexplored(first[i].ea - base, first[i].size, ItemClass::Code);
    found += count;
    if (references_) {
        runs_.add(run);
        refs_.insert(refs_.end(), run.refs, run.refs + run.refCount);
    }
}

void Analysis::take(size_t n, const DecodedInstruction &insn, const Reference *refs, const Reference *refsEnd,
                    size_t &found) {
    ItemFlags &flags = results_[n];
    uint64_t offset = insn.ea - db_.segment(segments_[n]).seg.start_ea;
    // Items the input defined stay; instructions go only where every byte is unexplored.
    bool added = flags.defineItem(offset, insn.size, ItemClass::Code);
    if (added)
        ++found;
    if (!references_)
        return;
    if (!added && (flags.at(offset) != ItemClass::Code || flags.headOf(offset) != offset)) {
        runs_.interrupt(); // not an instruction of the listing: it references nothing
        return;
    }
    runs_.add(insn);
    refs_.insert(refs_.end(), refs, refsEnd);
}

long Analysis::codeSegmentOf(uint64_t ea) const {
    auto after =
        std::upper_bound(segments_.begin(), segments_.end(), ea, [&](uint64_t value, size_t segment) {
            return value < db_.segment(segment).seg.start_ea;
        });
    if (after == segments_.begin())
        return -1;
    long n = long(after - segments_.begin()) - 1;
    return ea < db_.segment(segments_[size_t(n)]).seg.end_ea ? n : -1;
}

uint64_t Analysis::codeEnd(uint64_t start, uint64_t limit) const {
    long n = codeSegmentOf(start);
    if (n < 0)
        return start;
    const ItemFlags &flags = results_[size_t(n)];
    uint64_t base = db_.segment(segments_[size_t(n)]).seg.start_ea;
    uint64_t offset = start - base, end = std::min<uint64_t>(limit - base, flags.size());
    if (flags.at(offset) != ItemClass::Code || flags.headOf(offset) != offset)
        return start; // not the first byte of an instruction
    const std::vector<uint64_t> &ends = runs_.ends();
    auto run = std::upper_bound(ends.begin(), ends.end(), start);
    return run == ends.end() ? start : std::min<uint64_t>(*run, base + end);
}

void Analysis::findFunctions() {
    FunctionInputs inputs;
    inputs.starts = std::move(knownStarts_);
    size_t known = inputs.starts.size();
    for (const Reference &r : refs_) // sorted by target: a target called from many places comes once
        if (r.kind == RefKind::Call && (inputs.starts.size() == known || inputs.starts.back() != r.to))
            inputs.starts.push_back(r.to);
    inputs.codeEnd = [this](uint64_t start, uint64_t limit) { return codeEnd(start, limit); };
    inputs.segmentEnd = [this](uint64_t ea) {
        long n = codeSegmentOf(ea);
        return n < 0 ? ea : uint64_t(db_.segment(segments_[size_t(n)]).seg.end_ea);
    };
    inputs.jumpsThrough = runs_.takeJumpsThrough();
    std::vector<FunctionRange> found = host::findFunctions(std::move(inputs));
    functions_.reserve(found.size());
    for (const FunctionRange &f : found)
        functions_.emplace(ea_t(f.start),
                           Function{ea_t(f.start), ea_t(f.end), f.importSlot ? ea_t(f.importSlot) : BADADDR});
}

bool Analysis::poll() {
    if (done_)
        return true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!threadDone_)
            return false;
    }
    finish();
    return true;
}

void Analysis::finish() {
    thread_.join();
    done_ = true;
    if (!failure_.empty()) {
        // Nothing of it is kept: the database stays as it was and is analysed when opened again.
        results_.clear();
        face_.notice("quarry-host: the analysis stopped: " + failure_);
        return;
    }
    // A database that can only be viewed keeps the results in memory.
    bool saved = !store_.unwritable();
    bool own = saved && !store_.inTransaction();
    if (own)
        store_.begin();
    for (size_t i = 0; i < segments_.size(); ++i) {
        db_.segment(segments_[i]).flags = std::move(results_[i]);
        if (saved)
            store_.saveFlags(db_, segments_[i]);
    }
    if (references_) {
        if (saved) {
            store_.saveReferences(packed_);
            store_.saveFunctions(functions_);
        }
        db_.setFunctions(std::move(functions_));
    }
    if (saved)
        store_.setAnalysed(true);
    results_.clear();
    std::vector<ReferenceBlock>().swap(packed_);
    // Inside a run its failure is the run's, said when the run ends.
    if (own)
        if (Result<void> saved = store_.commit(); !saved)
            saveFailed_(saved.error());
    AnalysisProgress done;
    done.done = true;
    done.instructions = instructions_;
    if (references_) {
        done.references = referenceCount_;
        done.functions = db_.functions().size();
    }
    face_.progress(done);
    if (std::optional<std::string> line = store_.takeReadFailure())
        face_.notice(*line);
}

void Analysis::wait() {
    if (done_)
        return;
    start();
    auto started = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    while (!threadDone_) {
        if (finished_.wait_for(hold, std::chrono::seconds(1), [&] { return threadDone_; }))
            break;
        auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        AnalysisProgress running;
        running.percent = bytesTotal_ ? bytesDone_ * 100 / bytesTotal_ : 100;
        running.seconds = seconds.count();
        face_.progress(running);
    }
    hold.unlock();
    poll();
}

std::string progressText(const AnalysisProgress &progress) {
    if (progress.done) {
        std::string found = std::to_string(progress.instructions) + " instructions";
        if (progress.references && progress.functions)
            found += ", " + std::to_string(*progress.references) + " references, " +
                     std::to_string(*progress.functions) + " functions";
        return "analysis done: " + found;
    }
    return "analysing: " + std::to_string(progress.percent) + "% after " + std::to_string(progress.seconds) +
           " s";
}

} // namespace host
