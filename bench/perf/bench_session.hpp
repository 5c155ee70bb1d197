// The host as the plug-in sees it inside this process: a kernel session with one database open,
// and a compiled rule set in the plug-in's compiledRules.
#pragma once

#include "host/kernel/session.hpp"
#include "sdk/segments.hpp"

#include <QTemporaryDir>
#include <yara.h>

#include <memory>
#include <string>
#include <vector>

namespace bench {

// Discards the output window; host notices go to stderr.
class QuietFace : public host::Face {
public:
    void output(const char *, size_t) override {}
    void notice(const std::string &line) override;
    void progress(const host::AnalysisProgress &) override {}
    std::optional<std::string> askFile(bool, const std::string &, const std::string &) override { return {}; }
};

// One database loaded from input (an executable, a raw file or a JSON description) into a
// fresh database file. The analysis is never run: the scan does not need it.
class BenchSession {
public:
    explicit BenchSession(const std::string &input);
    ~BenchSession();

    host::Session &session() { return *session_; }
    // Bytes of every segment, empty ones included.
    uint64_t databaseBytes() const;

private:
    QuietFace face_;
    QTemporaryDir scratch_;
    std::unique_ptr<host::Session> session_;
};

// The engine and a compiled rule set installed as the plug-in's compiledRules while it lives.
class BenchRules {
public:
    static BenchRules fromFile(const std::string &path);
    static BenchRules fromText(const std::string &text);
    BenchRules(BenchRules &&other) noexcept;
    BenchRules &operator=(BenchRules &&) = delete;
    ~BenchRules();

    YR_RULES *rules() const { return rules_; }
    // Makes these the plug-in's compiledRules.
    void install() const;

private:
    BenchRules(const std::string &source, bool isFile);
    YR_RULES *rules_ = nullptr;
};

// The rules file that ships beside the plug-in in this build.
std::string defaultRulesPath();
// The batch host of this build.
std::string hostPath();

// The segments of the open database that the scanner scans (listed types, not empty), in order.
std::vector<segment_t *> scannableSegments();

// Sets the plug-in's options for a scan: single threaded or not; no comments, no verbose messages.
void scanOptions(bool singleThread);

// The plug-in's scan phase: ScanSegments. Throws when it fails.
void scanPhase();

// Fills size bytes of fresh memory the way a segment copy is allocated; returns the seconds the
// fill took. The memory is freed again.
double fillFreshMemory(size_t size);

} // namespace bench
