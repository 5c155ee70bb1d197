/*
 * Times two steps that follow a scan with very many matches: writing the match comments into the
 * database, and opening the result list. Each run opens a new session, scans, places the comments,
 * then opens and closes the list. That order is needed because the later steps work on the
 * matchList the scan filled. Both rows pass only if the last run found exactly MATCHES.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "plugin/state.hpp"
#include "results/results.hpp"
#include "scan/scan.hpp"

namespace bench {

namespace {

// The section title in manyMatches spells this figure out, so the two must change together.
constexpr uint32_t MATCHES = 100000;
constexpr size_t FIRST_ROWS = 50; // a tall list window's worth
constexpr double COMMENTS_TARGET = 2.0;

} // namespace

void manyMatches(Table &table, const Settings &settings) {
    const char *section = "(4) many matches: 100,000 matches of one rule";
    std::string json = writeManyMatches(settings.scratch, MATCHES);
    BenchRules rules = BenchRules::fromText(MANY_MATCH_RULE);
    std::vector<double> scans, comments, ratios, list;
    size_t found = 0;
    for (int run = 0; run < settings.runs; ++run) {
        BenchSession bench(json); // no comments yet: every match gets its mark
        host::Session &session = bench.session();
        // Needed in every run, since the end of the previous one sets compiledRules to nullptr.
        rules.install();
        scanOptions(true);
        Times scan = timed(scanPhase);
        found = matchList.size();

        // As the host runs the plug-in: its database changes commit together at the end.
        Times marks = timed([&] {
            session.store().begin();
            placeMatchComments();
            session.store().commit();
        });
        scans.push_back(scan.cpu);
        comments.push_back(marks.cpu);
        // Processor times, so waiting for the disk during the commit is left out: 300 ms of marks
        // after a 200 ms scan give 1.5.
        ratios.push_back(scan.cpu > 0 ? marks.cpu / scan.cpu : 0);

        list.push_back(seconds([&] {
            (new MatchChooser())->choose();
            host::ListWindow *window = session.lists().lastOpened();
            // A missing window or a matchList shorter than 50 ends the loop early instead of
            // reading past the end.
            for (size_t n = 0; window && n < FIRST_ROWS && n < matchList.size(); ++n)
                host::ListWindows::row(*window->chooser, n);
        }));
        // Closing the window runs term, which must leave these rules to us.
        compiledRules = nullptr;
        session.lists().closeAll();
    }
    std::string count = std::to_string(found) + " matches";
    double ratio = median(ratios), listTime = median(list);
    table.add({section, "comments step (placeMatchComments + commit) / the scan that found them",
               fixed(ratio, 2), ratioTarget("<=", COMMENTS_TARGET, "CPU"),
               ratio <= COMMENTS_TARGET && found == MATCHES,
               milliseconds(median(comments)) + " vs " + milliseconds(median(scans)) + " CPU, " + count});
    // The 0.1 is in seconds and is the 100 ms of the target text.
    table.add({section, "open the list and build its first 50 rows", milliseconds(listTime), "wall < 100 ms",
               listTime < 0.1 && found == MATCHES, count});
}

} // namespace bench
