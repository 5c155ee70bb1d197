// The command line of the batch host.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace host {

struct BatchOptions {
    bool batch = false;
    bool help = false;
    std::string input;
    std::string dbPath;
    bool newDb = false;
    uint64_t base = 0;
    bool raw = false;
    bool noHeader = false;
    bool noWait = false;
    bool noReferences = false;
    std::string run;
    int repeat = 1;
    std::vector<std::pair<std::string, bool>> checks; // --check "TEXT=on|off"
    std::vector<std::string> presses;
    bool cancelDialogs = false;
    std::vector<std::string> askFiles; // the answers to the file questions in turn, the last one repeated
    std::optional<int> cancelProgressMs;
    std::string cancelProgressOn; // cancel the progress boxes when the output window writes this
    bool quiet = false;
    bool traceUi = false;
    bool strictLists = false;
    std::string chooserJson;
    std::optional<size_t> enterRow;
    std::vector<size_t> selection;
    bool dumpComments = false;
    std::string pluginDir; // empty: plugins/ beside the executable
};

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws UsageError with a one-line reason.
BatchOptions parseOptions(const std::vector<std::string> &args);
const char *usageText();

} // namespace host
