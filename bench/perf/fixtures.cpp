/*
 * Writes the inputs of the benchmarks into a folder: JSON descriptions of segments whose bytes
 * come from a file, and a set of plain string rules modelled on a compiled library. Each writer
 * returns the path of the file to open, and throws when its source is too small or a write fails.
 * The descriptions hold no bytes themselves, so the files they name must stay in place.
 */
#include "bench/perf/fixtures.hpp"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench {

// The string equals the first eight bytes of each record in writeManyMatches, so the number of
// records sets the number of matches. Change the two together.
const char *const MANY_MATCH_RULE = R"(
rule many_marks {
    meta:
        description = "Benchmark mark"
    strings:
        $m = "QRRYMARK"
    condition:
        $m
}
)";

uint64_t fileSize(const std::string &path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot read " + path);
    return uint64_t(info.st_size);
}

namespace {

void writeText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // The flush brings out errors of bytes still buffered, which the stream's destructor would
    // swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

} // namespace

std::string writeEqualSegments(const std::string &folder, const std::string &source, int count,
                               uint64_t segmentBytes, const std::string &name) {
    uint64_t size = fileSize(source);
    if (size < segmentBytes)
        throw std::runtime_error(source + " is shorter than one segment");
    constexpr uint64_t base = 0x10000000;
    std::string json = "{\"segments\": [\n";
    for (int i = 0; i < count; ++i) {
        uint64_t start = base + uint64_t(i) * segmentBytes;
        // Offsets wrap so that each segment lies wholly inside the source. With 1000 bytes and
        // segments of 300, the modulus is 701 and the offsets run 0, 300, 600, 199. The size check
        // above keeps the modulus at least 1.
        uint64_t offset = (uint64_t(i) * segmentBytes) % (size - segmentBytes + 1);
        json += "  {\"name\": \"part" + std::to_string(i) + "\", \"class\": \"DATA\", \"type\": 3, " +
                "\"start\": " + std::to_string(start) + ", \"end\": " + std::to_string(start + segmentBytes) +
                ", \"file\": {\"path\": \"" + source + "\", \"offset\": " + std::to_string(offset) + "}}" +
                (i + 1 < count ? ",\n" : "\n");
    }
    json += "]}\n";
    std::string path = folder + "/" + name;
    writeText(path, json);
    return path;
}

std::string writePlainStringRules(const std::string &folder, YR_RULES *library, const std::string &textSource,
                                  int &rules, int &strings) {
    std::ifstream in(textSource, std::ios::binary);
    std::vector<std::string> runs;
    std::string run;
    for (char c; in.get(c);) {
        // Printable ASCII without the quote and the backslash, which a rule's text would escape.
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            run += c;
            continue;
        }
        // Runs shorter than 8 characters are dropped and longer ones cut to their first 24.
        if (run.size() >= 8)
            runs.push_back(run.substr(0, 24));
        run.clear();
    }
    std::vector<int> shape; // strings of each rule of the library
    const YR_RULE *rule;
    yr_rules_foreach(library, rule) {
        int count = 0;
        const YR_STRING *string;
        yr_rule_strings_foreach(rule, string) {
            ++count;
        }
        // A rule without strings still gets one, because the condition "any of them" needs a
        // string to refer to.
        shape.push_back(std::max(count, 1));
    }
    size_t total = 0;
    for (int count : shape)
        total += size_t(count);
    if (runs.size() < total)
        throw std::runtime_error(textSource + " has too few printable texts");
    std::string text;
    size_t taken = 0;
    for (size_t r = 0; r < shape.size(); ++r) {
        text += "rule plain_" + std::to_string(r) + " {\n    strings:\n";
        // Spreads the picks over the whole source instead of using its start: 1000 runs for 400
        // strings gives runs 0, 2, 5, 7. As there are at least as many runs as strings, no run is
        // picked twice and the index stays in range.
        for (int s = 0; s < shape[r]; ++s, ++taken)
            text += "        $s" + std::to_string(s) + " = \"" + runs[taken * runs.size() / total] + "\"\n";
        text += "    condition:\n        any of them\n}\n";
    }
    rules = int(shape.size());
    strings = int(total);
    std::string path = folder + "/plain_strings.yar";
    writeText(path, text);
    return path;
}

std::string writeManyMatches(const std::string &folder, uint32_t matches) {
    const std::string record = "QRRYMARK........"; // one match per 16 bytes, none across records
    std::string bytes;
    bytes.reserve(size_t(matches) * record.size());
    for (uint32_t i = 0; i < matches; ++i)
        bytes += record;
    writeText(folder + "/many_matches.bin", bytes);
    // The end must match the size of the file just written: 1000 matches make 16000 bytes, so the
    // segment ends at 4194304 + 16000 = 4210304. The data file is named without its folder, as it
    // lies beside the description.
    std::string json = "{\"segments\": [{\"name\": \".marks\", \"class\": \"DATA\", \"type\": 3, "
                       "\"start\": \"0x400000\", \"end\": " +
                       std::to_string(0x400000 + bytes.size()) +
                       ", \"file\": {\"path\": \"many_matches.bin\"}}]}\n";
    std::string path = folder + "/many_matches.json";
    writeText(path, json);
    return path;
}

} // namespace bench
