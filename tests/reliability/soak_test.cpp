// Many runs in one session: resident memory, threads and open files stay flat, and the engine is
// set up once and torn down once: each run's new rules join the engine that the open list
// window's rules hold, which then leave it.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using namespace reliability;
using namespace testing_support;

// QUARRY_SOAK_RUNS overrides the length (the sanitizer pass runs 1,000).
int soakRuns() {
    const char *wanted = std::getenv("QUARRY_SOAK_RUNS");
    int runs = wanted ? std::atoi(wanted) : 200;
    return runs >= 200 ? runs : 200;
}

struct Sample {
    long rssKb = -1;
    long threads = -1;
    int files = -1;
};

// A run opens files for a moment (the rules as they compile, a pool thread's event descriptor) while
// the next one starts: the fewest open in a few reads are the ones the host keeps.
int keptFileCount(int pid) {
    int fewest = openFileCount(pid);
    for (int read = 0; read < 20; ++read) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        int now = openFileCount(pid);
        if (now >= 0 && (fewest < 0 || now < fewest))
            fewest = now;
    }
    return fewest;
}

Sample sample(int pid) {
    return {procStatusField(pid, "VmRSS"), procStatusField(pid, "Threads"), keptFileCount(pid)};
}

TEST(Soak, RunsInOneSessionStayFlat) {
    const int runs = soakRuns();
    const int early = 100; // by then every cache has its size
    BatchHost session = BatchHost::overJson(dataSegmentJson());
    std::string rules = writeFile(session.dir + "/rules.yar",
                                  "rule Quarry_Text { strings: $a = \"QUARRY\" condition: $a }\n");
    session.with({"--plugins", FAULT_PLUGIN_DIR}).withRules(rules, runs);

    std::string errPath = session.dir + "/err.txt";
    BackgroundHost host(session.arguments(), errPath, true);
    Sample atEarly, atLate;
    int finished = 0;
    std::string line;
    while (host.readLine(line)) {
        if (line.rfind("Quarry: Found 1 matches in ", 0) != 0)
            continue;
        ++finished;
        if (finished == early)
            atEarly = sample(host.pid());
        else if (finished == runs - 20) // with runs left, so the host is not yet closing its files
            atLate = sample(host.pid());
    }
    int status = host.wait();
    std::string err = readFile(errPath);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    ASSERT_EQ(finished, runs) << err;

    RecordProperty("rss_kb_early", int(atEarly.rssKb));
    RecordProperty("rss_kb_late", int(atLate.rssKb));
#if !defined(__SANITIZE_ADDRESS__) // the sanitizer's quarantine grows by design; it checks leaks
    EXPECT_LT(atLate.rssKb - atEarly.rssKb, 4096) << "resident memory grew from " << atEarly.rssKb << " kB";
#endif
    // The pool's threads end with each scan, so a few may still be on their way out.
    EXPECT_LE(atLate.threads, atEarly.threads + 2) << atEarly.threads << " threads at first";
    EXPECT_EQ(atLate.files, atEarly.files);
    std::string balance = "engine: 1 initialised, 1 finalised\n";
    EXPECT_NE(err.find(balance), std::string::npos) << err;
}

} // namespace
