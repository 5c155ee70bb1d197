#include "host/app/batch_face.hpp"

#include "host/app/batch_dialogs.hpp"
#include "host/loaders/printable_text.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace host {

void BatchFace::output(const char *text, size_t size) {
    std::fwrite(text, 1, size, stdout);
    std::fflush(stdout); // keeps the order of the output window and the host's lines
    // Cancelled before the plug-in goes on: it sees the cancel at its next poll after this text.
    const std::string &mark = options_.cancelProgressOn;
    if (!mark.empty() && std::string_view(text, size).find(mark) != std::string_view::npos)
        cancelProgressBoxes();
}

void BatchFace::notice(const std::string &line) {
    std::fprintf(stderr, "%s\n", printable(line).c_str());
    std::fflush(stderr);
}

void BatchFace::progress(const AnalysisProgress &progress) {
    progressLine("quarry-host: " + progressText(progress));
}

void BatchFace::progressLine(const std::string &line) {
    if (!options_.quiet)
        notice(line);
}

std::optional<std::string> BatchFace::askFile(bool, const std::string &, const std::string &) {
    const std::vector<std::string> &answers = options_.askFiles;
    if (answers.empty())
        return std::nullopt;
    return answers[std::min(questionsAsked_++, answers.size() - 1)];
}

} // namespace host
