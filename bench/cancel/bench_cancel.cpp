// bench-cancel [--runs N] [--llvm FILE] [--plugins DIR]: how soon a cancelled scan gives the host back, on
// libLLVM-15 with a slow rule, against the same rule's whole run, measured side by side in this
// run; and the cancel of a rule that never ends. Each run is a batch host of this build that
// cancels its wait box a few seconds into the scan (--cancel-progress); the times come from its
// trace lines as they arrive.
#include "bench/cancel/traced_run.hpp"
#include "bench/table/table.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// About a second per segment and thread: some twenty seconds for the whole library.
const char SLOW_RULE[] = "rule Slow { condition: for all i in (0..80000000) : (i >= 0) }\n";
// The bound is 2^63 - 1, the largest signed 64-bit value, so a run of this rule ends by its cancel
// or by the kill at the time limit.
const char ENDLESS_RULE[] = "rule Endless { condition: for all i in (0..0x7fffffffffffffff) : (i >= 0) }\n";
// Must be well below the slow rule's whole run: a scan that ended first would trace no cancel, and
// main would give up with an exception. Keep it in whole seconds, since the section title divides
// it by 1000 as an integer.
constexpr int CANCEL_AFTER_MS = 3000;
// Covers the loading of the library as well as each run of the slow rule.
constexpr double RUN_LIMIT_SECONDS = 600;
// Shorter than the other limit, because an endless scan that ignores its cancel uses up all of
// this time in every round.
constexpr double ENDLESS_LIMIT_SECONDS = 120;

std::string hostPath() {
    return std::string(QUARRY_BIN_DIR) + "/quarry-host";
}

std::string writeText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
    return path;
}

// Takes a copy, so sorting leaves the caller's values in run order for listed(). An even count
// gives the mean of the middle two: 1, 2, 4, 9 gives 3. The values must not be empty; main ensures
// that by making at least one run.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string seconds(double value) {
    return bench::fixed(value, 2) + " s";
}

std::string listed(const std::vector<double> &values, bool inMilliseconds) {
    std::string text;
    for (double v : values)
        text += (text.empty() ? "" : ", ") + (inMilliseconds ? bench::milliseconds(v) : seconds(v));
    return text;
}

struct Scan {
    // Made once by the loading run in main, then named by every scan, so that loading is not part
    // of the scans' times.
    std::string database;
    std::string input;
    std::string plugins; // empty: the build's

    // The full command line of one scan. The cancelled and the whole run differ only in
    // --cancel-progress, which keeps their times comparable. The input goes last, after the
    // optional flags.
    std::vector<std::string> args(const std::string &rules, bool cancel) const {
        std::vector<std::string> a = {
            hostPath(), "--batch",        "--quiet",    "--trace-ui", "--db",
            database,   "--run",          "Quarry",     "--check",    "Place comments=off",
            "--press",  "LOAD ALT RULES", "--ask-file", rules};
        if (cancel)
            a.insert(a.end(), {"--cancel-progress", std::to_string(CANCEL_AFTER_MS)});
        if (!plugins.empty())
            a.insert(a.end(), {"--plugins", plugins});
        a.push_back(input);
        return a;
    }
};

// Seconds from the line since to the run's end; nothing when either is missing.
std::optional<double> span(const bench::TracedRun &run, const std::string &since) {
    // Both texts must equal a whole trace line, and the first such line counts. A killed run that
    // never traced its end therefore gives nothing rather than a wrong time.
    auto from = run.when(since), to = run.when("ui: run ended");
    if (!from || !to)
        return std::nullopt;
    return *to - *from;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 3;
    std::string llvm = "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
    std::string plugins;
    for (int i = 1; i < argc; ++i) {
        // A flag that comes last without its value falls through to the usage message. A count
        // that is not a number reads as 0 and is raised to 1, so the medians have a value.
        if (i + 1 < argc && std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--llvm") == 0)
            llvm = argv[++i];
        else if (i + 1 < argc && std::strcmp(argv[i], "--plugins") == 0)
            plugins = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench-cancel [--runs N] [--llvm FILE] [--plugins DIR]\n");
            return 2;
        }
    }
    if (access(llvm.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench-cancel: cannot read %s (scripts/deps.sh installs it)\n", llvm.c_str());
        return 1;
    }
    std::string scratchTemplate = std::string(QUARRY_BIN_DIR) + "/../bench/cancel-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so the folder's real name is known only after
    // this call.
    if (!mkdtemp(scratchTemplate.data())) {
        std::fprintf(stderr, "bench-cancel: cannot make a scratch folder\n");
        return 1;
    }
    const std::string scratch = scratchTemplate;

    bench::Table table;
    int status = 0;
    // Failures inside are caught below, so the table is still finished and the scratch folder
    // still removed.
    try {
        Scan scan{scratch + "/llvm.qdb", llvm, plugins};
        std::fprintf(stderr, "bench-cancel: loading %s\n", llvm.c_str());
        bench::TracedRun load = bench::runTraced(
            {hostPath(), "--batch", "--quiet", "--db", scan.database, llvm}, RUN_LIMIT_SECONDS);
        // This catches a load killed at its limit too, since its exit code stays -1.
        if (load.exitCode != 0)
            throw std::runtime_error("the database of " + llvm + " could not be made");
        std::string slow = writeText(scratch + "/slow.yar", SLOW_RULE);
        std::string endless = writeText(scratch + "/endless.yar", ENDLESS_RULE);

        std::vector<double> whole, cancelled, endlessCancels;
        bool endlessReturned = true;
        for (int run = 0; run < runs; ++run) {
            std::fprintf(stderr, "bench-cancel: run %d of %d\n", run + 1, runs);
            // The three kinds of run take turns within each round, so that a slow drift in the
            // machine's speed falls on all of them alike.
            auto full = span(bench::runTraced(scan.args(slow, false), RUN_LIMIT_SECONDS), "ui: run Quarry");
            auto stopped =
                span(bench::runTraced(scan.args(slow, true), RUN_LIMIT_SECONDS), "ui: progress canceled");
            // The run itself is kept, not just its span, because whether it was killed matters
            // below.
            bench::TracedRun never = bench::runTraced(scan.args(endless, true), ENDLESS_LIMIT_SECONDS);
            auto neverStopped = span(never, "ui: progress canceled");
            // Without both times there is no ratio to report, so this ends the benchmark. An
            // endless run that does not return is a result instead, and is recorded below.
            if (!full || !stopped)
                throw std::runtime_error("a run of the slow rule did not trace its cancel and its end");
            whole.push_back(*full);
            cancelled.push_back(*stopped);
            // One endless run that does not return is enough to fail the row, whatever the other
            // rounds did.
            if (never.killed || !neverStopped)
                endlessReturned = false;
            else
                endlessCancels.push_back(*neverStopped);
        }

        const std::string section = "(13) CANCEL " + std::to_string(CANCEL_AFTER_MS / 1000) +
                                    " s into a scan of libLLVM-15, to the run's end";
        double wholeRun = median(whole), toEnd = median(cancelled);
        table.add({section, "whole run of the slow rule", seconds(wholeRun), "", true, listed(whole, false)});
        // With a whole run of 20 s, the cancelled one may take up to 1 s from the cancel to its
        // end.
        bool holds = toEnd * 20 <= wholeRun;
        // The detail gives the ratio reached, such as 1/100 for 0.2 s against 20 s. The floor of a
        // microsecond keeps the division away from zero.
        table.add(
            {section, "CANCEL to the end, slow rule", bench::milliseconds(toEnd), "<= 1/20 of the whole run",
             holds,
             "1/" + bench::fixed(wholeRun / std::max(toEnd, 1e-6), 0) + "; " + listed(cancelled, true)});
        // The median is taken only when every endless run returned, so there is then one value per
        // round and the list is not empty.
        table.add({section, "CANCEL to the end, endless rule",
                   endlessReturned ? bench::milliseconds(median(endlessCancels)) : "never", "returns",
                   endlessReturned,
                   endlessReturned ? listed(endlessCancels, true)
                                   : "killed after " + seconds(ENDLESS_LIMIT_SECONDS)});
        if (!holds || !endlessReturned)
            status = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench-cancel: %s\n", e.what());
        status = 1;
    }
    // Minus 2 drops the rule's newline and the terminating zero, both of which sizeof counts.
    table.note("runs: " + std::to_string(runs) + " of each, interleaved; medians. The slow rule: " +
               std::string(SLOW_RULE, sizeof SLOW_RULE - 2));
    table.finish();
    std::string remove = "rm -rf '" + scratch + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "bench-cancel: could not remove %s\n", scratch.c_str());
    return status;
}
