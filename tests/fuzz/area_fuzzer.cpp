// area.scan with fuzzed arguments over a fuzzed block: the first 33 bytes are the four integer
// arguments and the length of the values string, then the values, then the block.
#include "tests/fuzz/fuzz_entry.hpp"

#include <yara.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char RULE[] = "import \"area\"\n"
                    "rule fuzzed { condition: area.scan(centre, width, count, range, values) }\n";

YR_RULES *compileOnce() {
    YR_COMPILER *compiler = nullptr;
    YR_RULES *rules = nullptr;
    if (yr_initialize() != ERROR_SUCCESS || yr_compiler_create(&compiler) != ERROR_SUCCESS)
        std::abort();
    for (const char *name : {"centre", "width", "count", "range"})
        yr_compiler_define_integer_variable(compiler, name, 0);
    yr_compiler_define_string_variable(compiler, "values", "");
    if (yr_compiler_add_string(compiler, RULE, nullptr) != 0 ||
        yr_compiler_get_rules(compiler, &rules) != ERROR_SUCCESS)
        std::abort();
    yr_compiler_destroy(compiler);
    return rules;
}

int64_t integerAt(const uint8_t *data) {
    int64_t value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

int ignoreMessages(YR_SCAN_CONTEXT *, int, void *, void *) {
    return CALLBACK_CONTINUE;
}

} // namespace

extern "C" int FUZZ_ENTRY(const uint8_t *data, size_t size) {
    static YR_RULES *rules = compileOnce();
    constexpr size_t HEAD = 4 * 8 + 1;
    if (size < HEAD)
        return 0;
    // Small widths and counts are the interesting ones; the fuzzer still reaches every value.
    yr_rules_define_integer_variable(rules, "centre", integerAt(data));
    yr_rules_define_integer_variable(rules, "width", integerAt(data + 8));
    yr_rules_define_integer_variable(rules, "count", integerAt(data + 16));
    yr_rules_define_integer_variable(rules, "range", integerAt(data + 24));
    size_t valuesLength = data[32];
    if (valuesLength > size - HEAD)
        valuesLength = size - HEAD;
    // External strings end at a zero byte: values are the bytes up to the first one.
    std::string values(reinterpret_cast<const char *>(data + HEAD), valuesLength);
    yr_rules_define_string_variable(rules, "values", values.c_str());
    const uint8_t *block = data + HEAD + valuesLength;
    size_t blockSize = size - HEAD - valuesLength;
    // Everything the scan can say is fine; only a crash, a leak or a hang is a finding.
    yr_rules_scan_mem(rules, block, blockSize, SCAN_FLAGS_NO_TRYCATCH, ignoreMessages, nullptr, 0);
    return 0;
}
