// A child program whose standard error lines are timed as they arrive.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct TracedLine {
    double seconds; // since the child was started
    std::string text;
};

struct TracedRun {
    std::vector<TracedLine> lines;
    bool killed = false; // it outlived its time and was killed
    int exitCode = -1;

    // When the first line equal to text arrived.
    std::optional<double> when(const std::string &text) const;
};

// Runs args[0] with args[1..], its standard output to /dev/null; kills it after limitSeconds.
// Throws when it cannot be started.
TracedRun runTraced(const std::vector<std::string> &args, double limitSeconds);

} // namespace bench
