/*
 * Builds the command line of a batch host session and cuts its output down to lines a test can
 * compare. A Batch starts with over, which makes the folder and the input file, takes further
 * options through chained calls, and is turned into a process by run, which leaves it unchanged.
 * The output then goes through consoleLines, whose result the banner check and the removal of
 * timings work on.
 */
#include "tests/plugin/batch_session.hpp"

#include "tests/support/paths.hpp"

#include <regex>

namespace plugin_test {

using namespace testing_support;

std::string dataSegmentJson() {
    return R"({"segments": [{"name": ".data", "class": "DATA", "type": 3, "start": "0x1000", "end": "0x1010",
               "bytes": "51 55 41 52 52 59 2D 54 45 53 54 2D 44 41 54 41"}]})";
}

std::string codeSegmentJson() {
    return R"({"arch": "x86_64", "segments": [{"name": ".text", "class": "CODE", "type": 2,
               "start": "0x401000", "end": "0x401008", "bytes": "55 48 89 E5 90 5D C3 90"}]})";
}

Batch Batch::over(int bits, const std::string &json) {
    Batch batch;
    batch.bits = bits;
    batch.dir = makeTempDir();
    batch.input = writeFile(batch.dir + "/input.json", json);
    return batch;
}

Batch &Batch::pickRules(const std::string &path) {
    return with({"--press", "LOAD ALT RULES", "--ask-file", path});
}

Batch &Batch::with(std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return *this;
}

ProcessResult Batch::run() const {
    // The plug-in's --run comes after the collected options, and the input is the last argument.
    std::vector<std::string> args = {hostPath(bits), "--batch", "--quiet", "--db", dir + "/input.qdb"};
    args.insert(args.end(), options.begin(), options.end());
    if (runPlugin)
        args.insert(args.end(), {"--run", "Quarry"});
    args.push_back(input);
    return runProcess(args, {}, 120);
}

std::vector<std::string> consoleLines(const std::string &out) {
    std::vector<std::string> lines;
    for (const std::string &line : splitLines(out)) {
        // rfind from position 0 can match only there, so this tests how the line starts.
        if (line.rfind("== list: ", 0) == 0)
            break;
        lines.push_back(line);
    }
    return lines;
}

bool isBanner(const std::vector<std::string> &lines, size_t at) {
    // The day is padded with a space below 10, as __DATE__ writes it.
    static const std::regex banner(R"(>> Quarry: v1\.0\.0, built [A-Z][a-z]{2} [ 123]\d \d{4})");
    // The bounds check comes first, so short or empty output gives false.
    return at + 1 < lines.size() && lines[at].empty() && std::regex_match(lines[at + 1], banner);
}

std::vector<std::string> withoutTimes(const std::vector<std::string> &lines, size_t from) {
    static const std::regex timed(R"((.* (rules loaded|matches)) in \d+\.\d+(ms| seconds| minutes| hours))");
    std::vector<std::string> kept;
    for (size_t i = from; i < lines.size(); ++i)
        kept.push_back(std::regex_replace(lines[i], timed, "$1"));
    return kept;
}

} // namespace plugin_test
