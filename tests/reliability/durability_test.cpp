// The batch host killed at random moments of runs that write many comments: the database stays
// sound and holds either all of a run's comments or none.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace {

using namespace reliability;
using namespace testing_support;
using Clock = std::chrono::steady_clock;

constexpr int KILLS = 100;
constexpr int MATCHES = 4096; // one mark every 16 bytes of a 64 KiB segment

std::string markedBlob() {
    std::string blob;
    for (int i = 0; i < MATCHES; ++i)
        blob += "QRY!" + std::string(12, char('a' + i % 26));
    return blob;
}

void copyFile(const std::string &from, const std::string &to) {
    writeFile(to, readFile(from));
    std::remove((to + "-journal").c_str());
}

TEST(Durability, KilledRunsLeaveAllOrNoneOfTheirComments) {
    BatchHost session = BatchHost::overJson(
        R"({"segments": [{"name": "blob", "class": "DATA", "type": 3, "start": "0x10000", "end": "0x20000",
             "file": {"path": "blob.bin", "offset": 0}}]})");
    writeFile(session.dir + "/blob.bin", markedBlob());
    std::string rules = writeFile(session.dir + "/marks.yar",
                                  "rule Mark { meta: description = \"mark\" strings: $a = \"QRY!\" "
                                  "condition: $a }\n");
    // The database as loaded, before any run: each killed session starts again from it.
    auto created = session.run();
    ASSERT_EQ(created.exitCode, 0) << created.err;
    std::string pristine = session.dir + "/pristine.qdb";
    copyFile(session.db, pristine);
    ASSERT_EQ(commentCount(pristine), 0);

    // A whole run, to learn how long one takes.
    session.input = session.db;
    session.withRules(rules);
    auto start = Clock::now();
    auto whole = session.run();
    double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    ASSERT_EQ(commentCount(session.db), MATCHES) << whole.out;

    std::mt19937 generator(3);
    std::uniform_real_distribution<double> delay(0.0, runSeconds * 1.2);
    int withAll = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        copyFile(pristine, session.db);
        {
            BackgroundHost host(session.arguments(), session.dir + "/err.txt", false);
            std::this_thread::sleep_for(std::chrono::duration<double>(delay(generator)));
        }
        ASSERT_EQ(integrityCheck(session.db), "ok") << "after kill " << kill;
        int comments = commentCount(session.db);
        ASSERT_TRUE(comments == 0 || comments == MATCHES) << comments << " comments after kill " << kill;
        withAll += comments == MATCHES;
    }
    // Both outcomes should turn up, or the kills missed the run.
    RecordProperty("runs_with_all_comments", withAll);
    EXPECT_GT(withAll, 0);
    EXPECT_LT(withAll, KILLS);
}

} // namespace
