#include "bench/perf/fixtures.hpp"

#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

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

const char *const PLAIN_STRING_RULES = R"(
rule texts_copyright { strings: $a = "Copyright" $b = "All rights reserved" nocase condition: any of them }
rule texts_urls { strings: $a = "http://" $b = "https://" $c = "www." condition: any of them }
rule texts_errors { strings: $a = "error:" $b = "warning:" $c = "Invalid" $d = "unsupported" nocase
                    condition: any of them }
rule texts_symbols { strings: $a = "GLIBC_2." $b = "_ZN4llvm" $c = "_ZNSt" condition: any of them }
rule texts_wide { strings: $a = "Microsoft" wide $b = "password" wide ascii nocase condition: any of them }
rule texts_formats { strings: $a = "%s: %s" $b = "0123456789abcdef" $c = "ABCDEFGHIJKLMNOP" condition: any of them }
rule texts_crypto { strings: $a = "OpenSSL" $b = "certificate" nocase $c = "cipher" condition: any of them }
rule texts_debug { strings: $a = "assertion" nocase $b = "Assertion failed" $c = "unreachable" condition: any of them }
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

std::string writeSparseFile(const std::string &path, uint64_t size) {
    std::ofstream(path, std::ios::binary).close();
    if (truncate(path.c_str(), off_t(size)) != 0)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string writeManyMatches(const std::string &folder, uint32_t matches) {
    const std::string record = "QRRYMARK........"; // one match per 16 bytes, none across records
    std::string bytes;
    bytes.reserve(size_t(matches) * record.size());
    for (uint32_t i = 0; i < matches; ++i)
        bytes += record;
    writeText(folder + "/many_matches.bin", bytes);
    std::string json = "{\"segments\": [{\"name\": \".marks\", \"class\": \"DATA\", \"type\": 3, "
                       "\"start\": \"0x400000\", \"end\": " +
                       std::to_string(0x400000 + bytes.size()) +
                       ", \"file\": {\"path\": \"many_matches.bin\"}}]}\n";
    std::string path = folder + "/many_matches.json";
    writeText(path, json);
    return path;
}

} // namespace bench
