// The batch front end's face: the output window is standard output, the host's own lines go
// to standard error, file questions are answered from the command line.
#pragma once

#include "host/app/batch_options.hpp"
#include "host/kernel/face.hpp"

namespace host {

class BatchFace : public Face {
public:
    explicit BatchFace(const BatchOptions &options) : options_(options) {}

    void output(const char *text, size_t size) override;
    void notice(const std::string &line) override;
    void progress(const AnalysisProgress &progress) override;
    // A progress line of the batch host's own, unless --quiet.
    void progressLine(const std::string &line);
    std::optional<std::string> askFile(bool forSaving, const std::string &filter,
                                       const std::string &prompt) override;

private:
    const BatchOptions &options_;
    size_t questionsAsked_ = 0;
};

} // namespace host
