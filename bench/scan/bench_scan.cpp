// bench-scan [FILE] [RUNS]: loads FILE (default: the system's libcrypto) into a database in a
// kernel session, then times the plug-in's scan phase against yr_rules_scan_mem run
// sequentially over the same segment bytes in this process. Prints medians and ratios.
#include "host/kernel/session.hpp"
#include "plugin/state.hpp"
#include "scan/concurrent_callback_group.hpp"
#include "scan/scan_job.hpp"
#include "scan/segment_scanner.hpp"
#include "sdk/bytes.hpp"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// YARA counts #c within one scanned buffer, so call_pairs needs at least three matches in the same
// segment; with two the rule stays false and countMatches adds nothing for it.
const char *const RULES = R"(
rule sha256_constants { strings: $k = { 98 2F 8A 42 91 44 37 71 } condition: $k }
rule aes_sbox { strings: $s = { 63 7C 77 7B F2 6B 6F C5 30 01 67 2B } condition: $s }
rule library_texts { strings: $a = "OpenSSL" $b = "certificate" nocase $c = "cipher" wide ascii
                     condition: any of them }
rule version_numbers { strings: $v = /[0-9]+\.[0-9]+\.[0-9]+[a-z]?/ condition: $v }
rule call_pairs { strings: $c = { E8 ?? ?? ?? ?? 48 89 C? } condition: #c > 2 }
)";

// Keeps the session's output and progress off standard output, where the results go; notices go to
// standard error, and a question for a file gets no answer.
class QuietFace : public host::Face {
public:
    void output(const char *, size_t) override {}
    void notice(const std::string &line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void progress(const std::string &) override {}
    std::optional<std::string> askFile(bool, const std::string &, const std::string &) override { return {}; }
};

double seconds(const std::function<void()> &work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Needs runs of at least 1, as an empty list has no middle element. For an even count it takes the
// upper of the two middle times: with 4 runs, index 2, the third smallest.
double median(int runs, const std::function<void()> &work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(seconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// YARA calls this during the scan, so the walk over the matches is part of the measured time.
// userData points to a size_t that the caller sets to zero before each run.
int countMatches(YR_SCAN_CONTEXT *context, int message, void *data, void *userData) {
    if (message == CALLBACK_MSG_RULE_MATCHING) {
        YR_STRING *string;
        YR_MATCH *match;
        // data is a YR_RULE just for messages about rules, so the cast depends on the test above.
        yr_rule_strings_foreach(static_cast<YR_RULE *>(data), string) {
            yr_string_matches_foreach(context, string, match) {
                ++*static_cast<size_t *>(userData);
            }
        }
    }
    return CALLBACK_CONTINUE;
}

// The jobs and the group as ScanSegments drives them, without its 50 ms polls and its output.
size_t scanThroughGroup(std::vector<segment_t *> &segments, uint32_t threads) {
    // Each job's address is handed to the group while more jobs are added. A list keeps its
    // elements in place; a growing vector would move them and leave the group with dangling
    // pointers.
    std::list<ScanJob> jobs;
    size_t matches = 0;
    {
        HRESULT created;
        // The inner block destroys the group before the matches are summed, and before the jobs it
        // points to go away.
        ConcurrentCallbackGroup group(created, threads);
        for (segment_t *segment : segments) {
            jobs.emplace_back(segment);
            group.Add(runScanJob, &jobs.back());
        }
        int32_t errors;
        // The sleep keeps this thread from spinning on a processor the workers need, at a cost of
        // roughly 0.2 ms at the end of a run.
        while (group.Poll(errors) == E_PENDING)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (const ScanJob &job : jobs)
        matches += job.matches.size();
    return matches;
}

} // namespace

int main(int argc, char **argv) {
    std::string input = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
    // atoi gives 0 for text that is no number, so "abc", "0" and "-3" all lead to a single run.
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (access(input.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench-scan: cannot read %s (give a file as the first argument)\n",
                     input.c_str());
        return 1;
    }

    QuietFace face;
    host::Session session(face);
    // The database goes into a temporary folder that is removed when main returns, on the early
    // returns too.
    QTemporaryDir scratch;
    host::OpenOptions options;
    options.input = input;
    options.dbPath = scratch.path().toStdString() + "/bench.qdb";
    options.newDb = true;
    try {
        session.open(options);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench-scan: %s\n", e.what());
        return 1;
    }

    // The library must be initialized before the compiler is created. compiledRules is a global
    // that the sequential scan below reads, so it has to be filled before the first measurement.
    yr_initialize();
    YR_COMPILER *compiler = nullptr;
    yr_compiler_create(&compiler);
    if (yr_compiler_add_string(compiler, RULES, nullptr) != 0 ||
        yr_compiler_get_rules(compiler, &compiledRules) != 0) {
        std::fprintf(stderr, "bench-scan: the rules do not compile\n");
        return 1;
    }

    std::vector<segment_t *> segments;
    // The sequential scan gets its bytes from these copies, made before the clock starts, so its
    // time holds no copying. An empty segment is left out of both lists, which keeps the two scans
    // on the same input.
    std::vector<std::vector<uchar>> copies;
    uint64_t total = 0;
    for (int i = 0; i < get_segm_qty(); ++i) {
        segment_t *segment = getnseg(i);
        if (!segment || segment->size() == 0)
            continue;
        segments.push_back(segment);
        copies.emplace_back(segment->size());
        get_bytes(copies.back().data(), ssize_t(copies.back().size()), segment->start_ea);
        total += segment->size();
    }
    unsigned processors = std::thread::hardware_concurrency();
    // A megabyte here is 1024 * 1024 bytes: 5242880 bytes print as 5.0 MB.
    std::printf("input %s: %zu segments, %.1f MB; %d runs each, medians; %u processors\n", input.c_str(),
                segments.size(), total / 1048576.0, runs, processors);

    size_t rawMatches = 0;
    double raw = median(runs, [&] {
        // Without this reset the count would add up over the runs, and 7 runs would print seven
        // times the matches.
        rawMatches = 0;
        // The flags limit the callback to matching rules and turn off YARA's own exception
        // handling around the scan; the last argument, 0, means no timeout.
        for (auto &bytes : copies)
            yr_rules_scan_mem(compiledRules, bytes.data(), bytes.size(),
                              SCAN_FLAGS_REPORT_RULES_MATCHING | SCAN_FLAGS_NO_TRYCATCH, countMatches,
                              &rawMatches, 0);
    });
    std::printf("%-44s %9.1f ms  %6s  (%zu matches)\n", "yr_rules_scan_mem, sequential", raw * 1e3, "1.00",
                rawMatches);

    // One thread shows what the jobs and their copies add to the sequential scan; the second pass
    // shows what parallel work wins back. A ratio of 0.25 means a quarter of the sequential time.
    for (uint32_t threads : {1u, processors}) {
        size_t matches = 0;
        double group = median(runs, [&] { matches = scanThroughGroup(segments, threads); });
        std::printf("jobs with copies + group, %2u thread(s) %-5s %9.1f ms  %6.2f  (%zu matches)\n", threads,
                    "", group * 1e3, group / raw, matches);
    }
    for (bool single : {true, false}) {
        // ScanSegments takes no arguments, so the mode is passed through this global and has to be
        // set before the runs. The count comes from matchList as the last run left it.
        singleThreaded = single;
        double scan = median(runs, [] { ScanSegments(); });
        std::printf("ScanSegments, %-30s %9.1f ms  %6.2f  (%zu matches)\n",
                    single ? "single threaded" : "all threads", scan * 1e3, scan / raw, matchList.size());
    }
    std::printf("ratio = time / sequential time; ScanSegments includes its byte copies and 50 ms polls\n");

    matchList.qclear();
    // The rules go before yr_finalize shuts the library down, and the global is cleared so that it
    // does not keep a pointer to freed rules.
    yr_rules_destroy(compiledRules);
    compiledRules = nullptr;
    yr_compiler_destroy(compiler);
    yr_finalize();
    return 0;
}
