// Hosts started together on one database path that does not exist yet: one builds the database
// and runs, every other one is refused with the line for a database open in another host, and
// nothing but the one database is left in the folder.
#include "tests/reliability/host_session.hpp"
#include "tests/support/paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/wait.h>

namespace {

using namespace reliability;
using namespace testing_support;

constexpr int HOSTS = 8;

int rounds() {
    const char *given = std::getenv("QUARRY_RACE_ROUNDS");
    return given ? std::atoi(given) : 50;
}

std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *folder = opendir(dir.c_str())) {
        while (dirent *entry = readdir(folder))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ConcurrentHosts, OfEightHostsStartedTogetherOnANewDatabaseExactlyOneRuns) {
    BatchHost base = BatchHost::overJson(dataSegmentJson());
    std::string rules = writeFile(base.dir + "/rules.yar", "rule a { condition: true }\n");
    for (int round = 0; round < rounds(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string dbDir = makeTempDir();
        BatchHost session = BatchHost(base).withRules(rules, 1000000); // runs until it is killed
        session.db = dbDir + "/race.qdb";
        std::vector<std::unique_ptr<BackgroundHost>> hosts;
        for (int n = 0; n < HOSTS; ++n)
            hosts.push_back(std::make_unique<BackgroundHost>(
                session.arguments(), base.dir + "/err" + std::to_string(n) + ".txt", true));

        // A host that runs prints the run's banner; a refused one ends without a line.
        std::vector<int> running;
        for (int n = 0; n < HOSTS; ++n) {
            std::string line;
            if (hosts[size_t(n)]->readLine(line))
                running.push_back(n);
        }
        EXPECT_EQ(running.size(), 1u);
        for (int n = 0; n < HOSTS; ++n) {
            if (std::find(running.begin(), running.end(), n) != running.end())
                continue;
            int status = hosts[size_t(n)]->wait();
            std::string err = readFile(base.dir + "/err" + std::to_string(n) + ".txt");
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
            EXPECT_EQ(err, "quarry-host: the database " + session.db + " is open in another host\n");
        }
        for (int n : running)
            hosts[size_t(n)]->kill();
        hosts.clear();
        std::vector<std::string> left = filesIn(dbDir);
        left.erase(std::remove(left.begin(), left.end(), "race.qdb-journal"), left.end()); // a killed run's
        EXPECT_EQ(left, std::vector<std::string>{"race.qdb"});
        EXPECT_EQ(integrityCheck(session.db), "ok");
        if (HasFailure())
            break;
    }
}

} // namespace
