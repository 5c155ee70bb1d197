/*
 * Times the plug-in's scan phase against the yara program on the same rule texts, one table row
 * per rule set. The database made from file must already be open: scanPhase and writeSectionFiles
 * work on the open database, and file itself goes to the tool alone. With sectionFiles, xargs
 * hands the tool one file per segment; without, a single yara process reads the whole file. The
 * tool's output goes to a scratch file, and its match lines are counted after the timing.
 */
#include "bench/perf/bench_session.hpp"
#include "bench/perf/child_process.hpp"
#include "bench/perf/fixtures.hpp"
#include "bench/perf/measure.hpp"
#include "bench/perf/sections.hpp"

#include "platform/system.hpp"
#include "plugin/state.hpp"
#include "scan/scan.hpp"
#include "sdk/bytes.hpp"

#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr const char *YARA_TOOL = "/usr/bin/yara";
constexpr const char *XARGS = "/usr/bin/xargs";
// Scan time over tool time: at 1.0 or below the plug-in is no slower than the tool.
constexpr double TARGET = 1.0;

std::string readText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The yara tool has no area module: the default library's includes without the files that
// import it, as absolute paths.
std::string libraryForTool(const Settings &settings, int &left, int &dropped) {
    // Keeps the trailing slash. For a path without a slash, npos + 1 wraps to 0 and the folder is
    // empty, which leaves the includes relative.
    std::string folder = settings.rules.substr(0, settings.rules.rfind('/') + 1);
    std::istringstream library(readText(settings.rules));
    std::string line, out;
    left = dropped = 0;
    static const std::regex include(R"re(^\s*include\s+"([^"]+)")re");
    for (std::smatch found; std::getline(library, line);) {
        if (!std::regex_search(line, found, include))
            continue;
        // The new library file lies in the scratch folder, so a relative include must be resolved
        // against the original library's folder.
        std::string file = found[1].str()[0] == '/' ? found[1].str() : folder + found[1].str();
        // A plain text search of the included file itself; includes nested inside that file are
        // not followed.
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

// Every scanned segment of the open database in a file of its own, exactly the bytes the scan
// copies; returns a file listing their paths, one a line, for xargs.
std::string writeSectionFiles(const Settings &settings) {
    std::string folder = settings.scratch + "/sections";
    mkdir(folder.c_str(), 0700);
    std::string list;
    // Numbers the files 0.bin, 1.bin and so on, in the order of scannableSegments.
    int n = 0;
    for (segment_t *segment : scannableSegments()) {
        std::vector<uchar> bytes(size_t(segment->end_ea - segment->start_ea));
        get_bytes(bytes.data(), ssize_t(bytes.size()), segment->start_ea);
        std::string path = folder + "/" + std::to_string(n++) + ".bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        list += path + "\n";
    }
    std::string listPath = settings.scratch + "/sections.txt";
    std::ofstream(listPath) << list;
    return listPath;
}

// The string matches the yara tool printed with -s: lines "0xOFFSET:$name: ...".
size_t printedMatches(const std::string &output) {
    std::istringstream lines(readText(output));
    size_t count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.rfind("0x", 0) == 0;
    return count;
}

} // namespace

void againstCommandLine(Table &table, const Settings &settings, const std::string &label,
                        const std::string &file, bool sectionFiles) {
    const char *section = "(2) P2: ScanSegments, all threads / the yara tool (-s), wall time";
    if (access(YARA_TOOL, X_OK) != 0 || access(XARGS, X_OK) != 0) {
        // The row carries true, so a machine without the tools does not count as a missed target.
        table.add({section, label, "-", "", true,
                   "yara or xargs is not installed (scripts/deps.sh installs yara)"});
        return;
    }
    int left = 0, dropped = 0;
    // Fills left and dropped, so it must run before the name below is put together: 20 left and 2
    // dropped read "20 of 22 files".
    std::string library = libraryForTool(settings, left, dropped);
    std::string libraryName = "default library (" + std::to_string(left) + " of " +
                              std::to_string(left + dropped) + " files: none using area)";
    std::pair<std::string, std::string> sets[] = {{libraryName, library},
                                                  {"plain strings", settings.plainRules}};
    std::string threads = std::to_string(platform::logicalProcessorCount());
    std::string list = sectionFiles ? writeSectionFiles(settings) : "";
    std::string output = settings.scratch + "/yara_output.txt";
    for (const auto &[name, rulesFile] : sets) {
        BenchRules rules = BenchRules::fromFile(rulesFile);
        rules.install();
        scanOptions(false);
        int exitCode = 0;
        // xargs starts one yara per segment file (-n 1), with up to one process per logical
        // processor at a time (-P). Each yara process compiles rulesFile for itself, and that
        // falls within its time, while BenchRules::fromFile has finished before the timing starts.
        std::vector<std::string> command =
            sectionFiles ? std::vector<std::string>{XARGS, "-a",      list, "-P", threads,  "-n",
                                                    "1",   YARA_TOOL, "-s", "-w", rulesFile}
                         : std::vector<std::string>{YARA_TOOL, "-s", "-w", rulesFile, file};
        auto tool = [&] { exitCode = runChild(command, 0, output).exitCode; };
        // The tool is the first piece of work and the scan the second, so the ratio is scan /
        // tool: 80 ms against 100 ms gives 0.80. exitCode and matchList hold the results of the
        // last pair when this returns.
        Paired paired = interleaved(settings.runs, tool, scanPhase);
        std::string detail = milliseconds(paired.second.wall) + " vs " + milliseconds(paired.first.wall) +
                             ", " + std::to_string(matchList.size()) + " matches (yara printed " +
                             std::to_string(printedMatches(output)) + ")";
        if (exitCode != 0)
            detail += " (the tool exited with " + std::to_string(exitCode) + ")";
        std::string measure = sectionFiles ? label + " section files, xargs -P " + threads + ", " + name
                                           : label + ", the one-file tool, " + name;
        // The one-file row shows no target text, though its flag is worked out in the same way. A
        // tool that failed never passes, however the times compare.
        table.add({section, measure, fixed(paired.ratio.wall, 2),
                   sectionFiles ? ratioTarget("<=", TARGET, "wall") : "",
                   exitCode == 0 && paired.ratio.wall <= TARGET, detail});
        // Leaves no matches behind for the next rule set, and does so before rules is destroyed at
        // the end of the iteration.
        matchList.clear();
    }
}

} // namespace bench
