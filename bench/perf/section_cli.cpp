#include "bench/perf/bench_session.hpp"
#include "bench/perf/child_process.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "plugin/state.hpp"
#include "scan/scan.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace bench {

namespace {

constexpr const char *YARA_TOOL = "/usr/bin/yara";

std::string plainRulesFile(const Settings &settings) {
    std::string path = settings.scratch + "/plain_strings.yar";
    std::ofstream(path) << PLAIN_STRING_RULES;
    return path;
}

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The yara tool has no area module: the default library's includes without the files that
// import it, as absolute paths.
std::string libraryForTool(const Settings &settings, int &left, int &dropped) {
    std::string folder = settings.rules.substr(0, settings.rules.rfind('/') + 1);
    std::istringstream library(readText(settings.rules));
    std::string line, out;
    left = dropped = 0;
    static const std::regex include(R"re(^\s*include\s+"([^"]+)")re");
    for (std::smatch found; std::getline(library, line);) {
        if (!std::regex_search(line, found, include))
            continue;
        std::string file = found[1].str()[0] == '/' ? found[1].str() : folder + found[1].str();
        if (readText(file).find("import \"area\"") != std::string::npos) {
            ++dropped;
            continue;
        }
        out += "include \"" + file + "\"\n";
        ++left;
    }
    std::string path = settings.scratch + "/library_for_yara.yar";
    std::ofstream(path) << out;
    return path;
}

} // namespace

void againstCommandLine(Table &table, const Settings &settings, const std::string &label,
                        const std::string &file) {
    const char *section = "(2) against the yara tool: ScanSegments, all threads / yara -w wall time";
    if (access(YARA_TOOL, X_OK) != 0) {
        table.add({section, label, "-", "", true, "yara is not installed (scripts/deps.sh installs it)"});
        return;
    }
    bool targeted = label.find("libLLVM") != std::string::npos;
    int left = 0, dropped = 0;
    std::string library = libraryForTool(settings, left, dropped);
    std::string libraryName = "default library (" + std::to_string(left) + " of " +
                              std::to_string(left + dropped) + " files: none using area)";
    std::pair<std::string, std::string> sets[] = {{libraryName, library},
                                                  {"plain strings", plainRulesFile(settings)}};
    for (const auto &[name, rulesFile] : sets) {
        BenchRules rules = BenchRules::fromFile(rulesFile);
        rules.install();
        scanOptions(false);
        int exitCode = 0;
        auto tool = [&] { exitCode = runChild({YARA_TOOL, "-w", rulesFile, file}).exitCode; };
        Paired paired = interleaved(settings.runs, tool, scanPhase, warmCopyMemory);
        std::string detail = milliseconds(paired.second) + " vs " + milliseconds(paired.first) + ", " +
                             std::to_string(matchList.size()) + " matches";
        if (exitCode != 0)
            detail += " (yara exited with " + std::to_string(exitCode) + ")";
        table.add({section, label + ", " + name, fixed(paired.ratio, 2), targeted ? "<= 0.75" : "",
                   paired.ratio <= 0.75, detail});
        matchList.clear();
    }
}

} // namespace bench
