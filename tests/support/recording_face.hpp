// A face for kernel tests: what the kernel writes and says is kept for the test to read, and a
// file dialog is always cancelled.
#pragma once

#include "host/kernel/face.hpp"

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class RecordingFace : public host::Face {
public:
    std::string written; // to the output window
    std::vector<std::string> notices;

    void output(const char *text, size_t size) override { written.append(text, size); }
    void notice(const std::string &line) override { notices.push_back(line); }
    void progress(const host::AnalysisProgress &) override {}
    std::optional<std::string> askFile(bool, const std::string &, const std::string &) override { return {}; }
};

} // namespace testing_support
