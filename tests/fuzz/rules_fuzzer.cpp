// Rules text through the plug-in's compileRuleSet, as the top rules file of a folder that holds
// a small tree of files to include (inc/one.yar, inc/two.yar including one, bad.yar).
#include "tests/fuzz/fuzz_entry.hpp"

#include "host/kernel/face.hpp"
#include "host/kernel/session.hpp"
#include "plugin/shell.hpp"
#include "plugin/state.hpp"
#include "rules/rules.hpp"
#include "sdk/text.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// The output window goes nowhere: the fuzzer looks for crashes, leaks and hangs, and for a
// control byte of the rules text that reaches the output window raw.
class SilentFace : public host::Face {
public:
    void output(const char *text, size_t size) override {
        for (size_t i = 0; i < size; ++i) {
            auto byte = static_cast<unsigned char>(text[i]);
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
                std::abort();
        }
    }
    void notice(const std::string &) override {}
    void progress(const host::AnalysisProgress &) override {}
    std::optional<std::string> askFile(bool, const std::string &, const std::string &) override {
        return std::nullopt;
    }
};

void writeText(const std::string &path, const std::string &text) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The folder with the include tree; the path of the top rules file in it.
std::string prepareFolder() {
    const std::string &root = fuzzScratchFolder();
    mkdir((root + "/inc").c_str(), 0755);
    writeText(root + "/inc/one.yar", "rule one : tag { meta: description = \"one\" strings: $a = \"one\" "
                                     "condition: $a }\n");
    writeText(root + "/inc/two.yar", "include \"inc/one.yar\"\nrule two { condition: one }\n");
    writeText(root + "/bad.yar", "rule bad { condition: nothing_here }\n");
    return root + "/top.yar";
}

} // namespace

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size) {
    static SilentFace face;
    static host::Session session(face);
    static const std::string top = prepareFolder();
    writeText(top, std::string(reinterpret_cast<const char *>(data), size));
    qwstring widePath;
    utf8_utf16(&widePath, top.c_str());
    size_t length = widePath.length() < PATH_CAPACITY - 1 ? widePath.length() : PATH_CAPACITY - 1;
    std::copy(widePath.c_str(), widePath.c_str() + length, rulesPath);
    rulesPath[length] = 0;
    verboseMessages = size > 0 && (data[0] & 1); // include traces and warnings too
    NewRuleSet ruleSet;
    compileRuleSet(ruleSet);
    return 0;
}
