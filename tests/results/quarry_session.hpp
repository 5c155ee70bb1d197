// The match list's sessions through the batch host, and the comments they leave.
#pragma once

#include "tests/support/batch_host.hpp"

#include <map>
#include <string>
#include <vector>

namespace results_test {

// A session over dir/input.json that runs the plug-in once with the rules in dir/rules.yar,
// picked in the options dialog, and dumps the comments after the run.
testing_support::BatchHost matchSession(int bits, const std::string &json, const std::string &rules);

// --dump-comments lines: "0x401000" -> the comment, its escapes undone.
std::map<std::string, std::string> dumpedComments(const std::string &out);

// "{ 5A A5 07 3C }"-style hex text for the bytes.
std::string hexBytes(const std::vector<unsigned> &bytes);

} // namespace results_test
