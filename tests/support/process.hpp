// Running a program from a test: its exit status and everything it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProcessResult {
    int exitCode = -1; // exit status, or -1 when it did not exit normally
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs args[0] with the arguments args[1..], standard input from /dev/null, extra environment
// variables added to the test's own. Kills it after timeoutSeconds.
ProcessResult runProcess(const std::vector<std::string> &args,
                         const std::map<std::string, std::string> &env = {}, int timeoutSeconds = 300);

// In a forked child: adds env to the environment and runs args[0] with args[1..]; when that
// fails, says why on standard error and exits with 127.
[[noreturn]] void execInChild(const std::vector<std::string> &args,
                              const std::map<std::string, std::string> &env);

} // namespace testing_support
