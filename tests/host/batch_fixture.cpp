/*
 * Starts the batch host as a child process and prepares the input it opens. A Sample writes its
 * JSON into a new temporary folder, args() names that file and a database beside it, and runHost()
 * puts its fixed options in front and hands the probe its actions through the environment.
 */
#include "tests/host/batch_fixture.hpp"

#include <fstream>

namespace batch_test {

ProcessResult runHost(int bits, const std::vector<std::string> &args, const std::string &actions,
                      std::map<std::string, std::string> env) {
    std::vector<std::string> argv = {testing_support::hostPath(bits),
                                     "--batch",
                                     "--quiet",
                                     "--strict-lists",
                                     "--plugins",
                                     PROBE_PLUGIN_DIR};
    argv.insert(argv.end(), args.begin(), args.end());
    // Written last, so actions, even when empty, replaces any PROBE_RUN in the caller's env.
    env["PROBE_RUN"] = actions;
    return testing_support::runProcess(argv, env, 120);
}

// json and db are built from dir, so dir must stay declared before them.
Sample::Sample() : dir(testing_support::makeTempDir()), json(dir + "/sample.json"), db(dir + "/sample.qdb") {
    testing_support::writeFile(json, R"({
  "arch": "x86_64",
  "segments": [
    {"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000", "end": "0x401008",
     "bytes": "48 8b 45 f8 c3"},
    {"name": ".data", "class": "DATA", "type": 3, "start": "0x402000", "end": "0x402004", "bytes": "01 02"}
  ],
  "comments": [{"ea": "0x402000", "text": "from the input", "repeatable": true}]
})");
}

std::vector<std::string> Sample::args(std::vector<std::string> more) const {
    // The input path goes last, after the test's own options.
    more.insert(more.end(), {"--db", db, json});
    return more;
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

bool exists(const std::string &path) {
    return std::ifstream(path).good();
}

} // namespace batch_test
