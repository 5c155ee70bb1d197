// bench-rules-library [FILE] [RUNS]: compiles the default rule library and two sets of plain rules
// of the same shape (as many rules, each with as many strings of the same lengths: text, and random
// bytes), then scans FILE (default: the system's libcrypto) with each in turn. Prints medians of RUNS
// runs and ratios.
#include "bench/table/table.hpp"

#include <yara.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CompilerDeleter {
    void operator()(YR_COMPILER *compiler) const { yr_compiler_destroy(compiler); }
};
struct RulesDeleter {
    void operator()(YR_RULES *rules) const { yr_rules_destroy(rules); }
};
using RulesPtr = std::unique_ptr<YR_RULES, RulesDeleter>;

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const char *includeFromFolder(const char *name, const char *, const char *, void *folder) {
    std::string text = readFile(*static_cast<std::string *>(folder) + "/" + name);
    return text.empty() ? nullptr : strdup(text.c_str());
}

void freeInclude(const char *text, void *) {
    free(const_cast<char *>(text));
}

// Compiles a rules text; includes are read from folder. Null when it does not compile.
RulesPtr compile(const std::string &source, std::string folder) {
    YR_COMPILER *raw = nullptr;
    if (yr_compiler_create(&raw) != ERROR_SUCCESS)
        return nullptr;
    std::unique_ptr<YR_COMPILER, CompilerDeleter> compiler(raw);
    yr_compiler_set_include_callback(raw, includeFromFolder, freeInclude, &folder);
    if (yr_compiler_add_string(raw, source.c_str(), nullptr) != 0)
        return nullptr;
    YR_RULES *rules = nullptr;
    if (yr_compiler_get_rules(raw, &rules) != ERROR_SUCCESS)
        return nullptr;
    return RulesPtr(rules);
}

// As many rules as the library has, each with strings of the lengths of that rule's strings: text
// of lowercase letters, or hexadecimal strings of random bytes.
std::string plainRulesLike(YR_RULES *library, bool binary) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('a', 'z'), byte(0, 255);
    std::string source;
    int n = 0;
    const YR_RULE *rule;
    yr_rules_foreach(library, rule) {
        source += "rule plain_" + std::to_string(n++) + " { strings:";
        int s = 0;
        const YR_STRING *string;
        yr_rule_strings_foreach(rule, string) {
            std::string text;
            // Strings with alternatives report no fixed length: give them one byte.
            for (int i = 0; i < std::max(1, string->length); i++) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X ", byte(random));
                text += binary ? std::string(hex) : std::string(1, static_cast<char>(letter(random)));
            }
            source += " $s" + std::to_string(s++) + (binary ? " = { " + text + "}" : " = \"" + text + "\"");
        }
        source += " condition: any of them }\n";
    }
    return source;
}

int ignoreMatches(YR_SCAN_CONTEXT *, int, void *, void *) {
    return CALLBACK_CONTINUE;
}

double seconds(const std::function<void()> &work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Measure {
    double compileSeconds;
    double scanSeconds;
};

// Compiles and scans with each rules text in turn, run after run, so that both meet the same load
// of the machine; the medians of each.
std::vector<Measure> measureSideBySide(const std::vector<std::string> &sources, const std::string &folder,
                                       const std::string &bytes, int runs) {
    std::vector<RulesPtr> rules;
    for (const auto &source : sources)
        rules.push_back(compile(source, folder));
    std::vector<std::vector<double>> compiles(sources.size()), scans(sources.size());
    for (int run = 0; run < runs; run++) {
        for (size_t i = 0; i < sources.size(); i++) {
            compiles[i].push_back(seconds([&] { compile(sources[i], folder); }));
            scans[i].push_back(seconds([&] {
                yr_rules_scan_mem(rules[i].get(), reinterpret_cast<const uint8_t *>(bytes.data()),
                                  bytes.size(), 0, ignoreMatches, nullptr, 0);
            }));
        }
    }
    std::vector<Measure> measures;
    for (size_t i = 0; i < sources.size(); i++)
        measures.push_back(Measure{median(compiles[i]), median(scans[i])});
    return measures;
}

} // namespace

int main(int argc, char **argv) {
    std::string input = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
    int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::string bytes = readFile(input);
    if (bytes.empty() || yr_initialize() != ERROR_SUCCESS) {
        std::fprintf(stderr, "bench-rules-library: cannot read %s or start the engine\n", input.c_str());
        return 1;
    }

    std::string libraryPath = QUARRY_RULES_LIBRARY;
    std::string folder = libraryPath.substr(0, libraryPath.find_last_of('/'));
    std::string librarySource = readFile(libraryPath);
    RulesPtr library = compile(librarySource, folder);
    if (!library) {
        std::fprintf(stderr, "bench-rules-library: the library does not compile\n");
        return 1;
    }
    std::string plainSource = plainRulesLike(library.get(), false),
                bytesSource = plainRulesLike(library.get(), true);
    if (!compile(plainSource, folder) || !compile(bytesSource, folder)) {
        std::fprintf(stderr, "bench-rules-library: the plain rules do not compile\n");
        return 1;
    }
    int ruleCount = 0;
    const YR_RULE *rule;
    yr_rules_foreach(library.get(), rule) {
        ruleCount++;
    }
    library.reset();

    auto measures = measureSideBySide({librarySource, plainSource, bytesSource}, folder, bytes, runs);
    const Measure &lib = measures[0], &plain = measures[1], &random = measures[2];
    double mb = bytes.size() / 1e6;

    // For information: what the library costs against rules of its shape.
    const char *section = "(12) the default rule library against plain rules of its shape (wall, medians)";
    std::string shape = std::to_string(ruleCount) + " rules each, " + bench::fixed(mb, 1) + " MB of " + input;
    bench::Table table;
    auto row = [&](const std::string &what, const Measure &m) {
        table.add({section, what + ": compile, scan",
                   bench::milliseconds(m.compileSeconds) + ", " + bench::milliseconds(m.scanSeconds), "",
                   true, bench::fixed(mb / m.scanSeconds, 1) + " MB/s"});
    };
    row("library", lib);
    row("plain strings (random letters)", plain);
    row("random bytes", random);
    table.add({section, "library / plain strings: compile, scan",
               bench::fixed(lib.compileSeconds / plain.compileSeconds, 2) + ", " +
                   bench::fixed(lib.scanSeconds / plain.scanSeconds, 2),
               "", true, shape});
    // Byte strings cost the engine more than text on binary input whatever they hold: this ratio
    // shows what the library's own strings add to that.
    table.add({section, "library / random bytes: compile, scan",
               bench::fixed(lib.compileSeconds / random.compileSeconds, 2) + ", " +
                   bench::fixed(lib.scanSeconds / random.scanSeconds, 2),
               "", true, ""});
    table.finish();
    yr_finalize();
    return 0;
}
