// Running another program: its wall time, its peak resident memory and its exit status.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user and system time of the child and its children
    long peakKilobytes = 0; // the child's maximum resident set size
    int exitCode = -1;      // -1: it did not exit normally
};

// Runs args[0] with args[1..]; its output goes to /dev/null (or to the file output names). Throws when it
// cannot be started. processors > 0: it may run on only that many of this process's processors.
ChildRun runChild(const std::vector<std::string> &args, int processors = 0,
                  const std::string &output = "/dev/null");

} // namespace bench
