/*
 * Sets up in this process what a scan by the plug-in needs: an open database, compiled rules and
 * options. A BenchSession opens the input into a fresh database, a BenchRules compiles rules, and
 * install() points the plug-in's global compiledRules at them. scanOptions() sets further plug-in
 * globals, and scanPhase() then runs the scan over that shared state. The rules object must
 * outlive any scan that uses it.
 */
#include "bench/perf/bench_session.hpp"

#include "bench/perf/measure.hpp"
#include "plugin/state.hpp"
#include "scan/scan.hpp"
#include "scan/segment_copy.hpp"

#include <yara.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace bench {

void QuietFace::notice(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

BenchSession::BenchSession(const std::string &input) : session_(std::make_unique<host::Session>(face_)) {
    if (!scratch_.isValid())
        throw std::runtime_error("no scratch folder");
    host::OpenOptions options;
    options.input = input;
    options.dbPath = scratch_.path().toStdString() + "/bench.qdb";
    options.newDb = true;
    session_->open(options);
}

BenchSession::~BenchSession() = default;

uint64_t BenchSession::databaseBytes() const {
    uint64_t total = 0;
    host::Database &db = session_->database();
    for (size_t i = 0; i < db.segmentCount(); ++i)
        total += db.segment(i).seg.end_ea - db.segment(i).seg.start_ea;
    return total;
}

namespace {

struct CompilerDestroyer {
    void operator()(YR_COMPILER *compiler) const { yr_compiler_destroy(compiler); }
};

} // namespace

// Each successful yr_initialize is paired with one yr_finalize: on the failure paths here, or in
// the destructor of the object that ends up owning the rules.
BenchRules::BenchRules(const std::string &source, bool isFile) {
    if (yr_initialize() != ERROR_SUCCESS)
        throw std::runtime_error("yr_initialize failed");
    YR_COMPILER *raw = nullptr;
    if (yr_compiler_create(&raw) != ERROR_SUCCESS) {
        yr_finalize();
        throw std::runtime_error("yr_compiler_create failed");
    }
    std::unique_ptr<YR_COMPILER, CompilerDestroyer> compiler(raw);
    int errors = 0;
    if (isFile) {
        FILE *file = std::fopen(source.c_str(), "rb");
        // A file that cannot be opened counts as one error and ends in the same exception as rules
        // that do not compile.
        errors = file ? yr_compiler_add_file(raw, file, source.c_str(), source.c_str()) : 1;
        if (file)
            std::fclose(file);
    } else {
        errors = yr_compiler_add_string(raw, source.c_str(), "bench");
    }
    if (errors != 0 || yr_compiler_get_rules(raw, &rules_) != ERROR_SUCCESS) {
        // The compiler must be destroyed before the library is finalized; left to the unique_ptr,
        // it would go only afterwards. The destructor does not run for a constructor that throws,
        // hence the cleanup by hand.
        compiler.reset();
        yr_finalize();
        throw std::runtime_error("the rules do not compile: " + (isFile ? source : std::string("(text)")));
    }
}

BenchRules BenchRules::fromFile(const std::string &path) {
    return BenchRules(path, true);
}

BenchRules BenchRules::fromText(const std::string &text) {
    return BenchRules(text, false);
}

// The emptied source skips its whole destructor, so the rules are destroyed and the library
// finalized once, by the new owner.
BenchRules::BenchRules(BenchRules &&other) noexcept : rules_(other.rules_) {
    other.rules_ = nullptr;
}

BenchRules::~BenchRules() {
    if (!rules_)
        return;
    // Keeps the plug-in from holding a pointer to freed rules. Another set installed since then is
    // left in place.
    if (compiledRules == rules_)
        compiledRules = nullptr;
    yr_rules_destroy(rules_);
    yr_finalize();
}

void BenchRules::install() const {
    compiledRules = rules_;
}

std::string defaultRulesPath() {
    return std::string(QUARRY_BIN_DIR) + "/plugins/quarry_rules/default.yar";
}

std::string hostPath() {
    return std::string(QUARRY_BIN_DIR) + "/quarry-host";
}

std::vector<segment_t *> scannableSegments() {
    std::vector<segment_t *> out;
    for (int i = 0; i < get_segm_qty(); ++i) {
        segment_t *segment = getnseg(i);
        if (!segment || segment->start_ea == segment->end_ea)
            continue;
        if (isScannedSegmentType(segment->type))
            out.push_back(segment);
    }
    return out;
}

void scanOptions(bool singleThread) {
    singleThreaded = singleThread;
    verboseMessages = false;
    placeComments = false;
}

void scanPhase() {
    if (ScanSegments() != 0)
        throw std::runtime_error("ScanSegments failed");
}

// The copy is made before the clock starts, so the time is that of the fill alone.
double fillFreshMemory(size_t size) {
    SegmentCopy copy(size); // mapped afresh as a scan's first copies are
    return seconds([&] { std::memset(copy.data(), 1, copy.size()); });
}

} // namespace bench
