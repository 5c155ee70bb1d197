// Runs the batch host with the probe plug-in, on JSON descriptions written by the tests.
#pragma once

#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <map>
#include <string>
#include <vector>

namespace batch_test {

using testing_support::ProcessResult;

// quarry-host(32) --batch --quiet --plugins <probe folder> ARGS, with PROBE_RUN=actions.
ProcessResult runHost(int bits, const std::vector<std::string> &args, const std::string &actions = "",
                      std::map<std::string, std::string> env = {});

// A folder with sample.json: .text (code, x86-64) at 0x401000 with a 4-byte and a 1-byte
// instruction, .data at 0x402000, and a repeatable comment at 0x402000.
struct Sample {
    Sample();
    std::string dir, json, db;
    // The arguments that open the sample with its database in the folder.
    std::vector<std::string> args(std::vector<std::string> more = {}) const;
};

bool contains(const std::string &text, const std::string &part);
bool exists(const std::string &path);

} // namespace batch_test
