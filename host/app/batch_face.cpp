#include "host/app/batch_face.hpp"

#include "host/loaders/printable_text.hpp"

#include <cstdio>

namespace host {

void BatchFace::output(const char *text, size_t size) {
    std::fwrite(text, 1, size, stdout);
    std::fflush(stdout); // keeps the order of the output window and the host's lines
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
    return options_.askFile;
}

} // namespace host
