#include "host/kernel/analysis.hpp"

#include "host/analysis/disassembler.hpp"
#include "host/kernel/face.hpp"
#include "host/kernel/store.hpp"

#include <chrono>
#include <new>
#include <optional>
#include <vector>

namespace host {

namespace {
bool isCode(const Segment &s) {
    return s.seg.type == SEG_CODE || s.cls == "CODE";
}
} // namespace

Analysis::Analysis(Database &db, Store &store, Face &face, bool alreadyDone,
                   std::function<void(const std::string &)> saveFailed)
    : db_(db), store_(store), face_(face), saveFailed_(std::move(saveFailed)), done_(true) {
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
    for (size_t i = 0; i < segments_.size() && !cancel_; ++i) {
        const Segment &s = db_.segment(segments_[i]);
        ItemFlags &flags = results_[i];
        // A copy of this segment only: the database keeps its bytes in the file.
        std::vector<uint8_t> bytes(size_t(s.bytes.stored()));
        s.bytes.read(0, bytes.data(), bytes.size());
        // Items the input defined stay; instructions go only where every byte is unexplored.
        findInstructions(
            db_.arch(), s.seg.start_ea, bytes.data(), bytes.size(),
            [&](const LoadedItem &item) {
                if (flags.defineItem(item.ea - s.seg.start_ea, item.size, ItemClass::Code))
                    ++found;
            },
            cancel_, [&](size_t done, size_t) { bytesDone_ = before + done; });
        before += bytes.size();
        bytesDone_ = before;
    }
    return found;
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
    if (saved)
        store_.setAnalysed(true);
    results_.clear();
    // Inside a run its failure is the run's, said when the run ends.
    if (own)
        if (std::optional<std::string> failure = store_.commit())
            saveFailed_(*failure);
    face_.progress("quarry-host: analysis done: " + std::to_string(instructions_) + " instructions");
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
        size_t percent = bytesTotal_ ? bytesDone_ * 100 / bytesTotal_ : 100;
        face_.progress("quarry-host: analysing: " + std::to_string(percent) + "% after " +
                       std::to_string(seconds.count()) + " s");
    }
    hold.unlock();
    poll();
}

} // namespace host
