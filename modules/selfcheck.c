/* engine-selfcheck: compiles a small rule set from memory, scans a buffer with it and prints
 * each matching rule. Exit 0 when exactly the expected rules match. */

#include <stdio.h>
#include <string.h>
#include <yara.h>

// high_entropy covers the first 16 bytes that make_buffer writes: 16 different values give
// log2(16) = 4 bits, above 3.9. In the last rule @m is the offset of the first marker hit, 16 in
// that buffer.
static const char RULES[] = "import \"math\"\n"
                            "import \"area\"\n"
                            "rule has_marker { strings: $m = \"QUARRY\" condition: $m }\n"
                            "rule high_entropy { condition: math.entropy(0, 16) > 3.9 }\n"
                            "rule values_near_marker {\n"
                            "    strings: $m = \"QUARRY\"\n"
                            "    condition: area.scan(@m, 32, 3, 32, "
                            "\"\\x67\\x45\\x23\\x01\\xEF\\xCD\\xAB\\x89\\x11\\x11\\x11\\x11\")\n"
                            "}\n";

// The names must equal the rule identifiers in RULES, and their position picks the bit in
// CHECK.matched: high_entropy has index 1, so it sets bit 1, value 2.
static const char *const EXPECTED[] = {"has_marker", "high_entropy", "values_near_marker"};
#define EXPECTED_COUNT (sizeof(EXPECTED) / sizeof(EXPECTED[0]))

typedef struct CHECK {
    unsigned matched; // bit i: EXPECTED[i] matched
    int unexpected;
} CHECK;

static void report_compiler_message(int error_level, const char *file_name, int line_number,
                                    const YR_RULE *rule, const char *message, void *user_data) {
    (void)file_name;
    (void)rule;
    (void)user_data;
    fprintf(stderr, "%s(%d): %s\n", error_level == YARA_ERROR_LEVEL_ERROR ? "error" : "warning", line_number,
            message);
}

// Returns CALLBACK_CONTINUE on every path, so an unexpected match does not stop the scan and later
// matches still get printed. Module imports are reported here too, with message_data of another
// type, so the message is tested before the cast.
static int on_scan_message(YR_SCAN_CONTEXT *context, int message, void *message_data, void *user_data) {
    (void)context;
    if (message != CALLBACK_MSG_RULE_MATCHING)
        return CALLBACK_CONTINUE;
    const YR_RULE *rule = (const YR_RULE *)message_data;
    CHECK *check = (CHECK *)user_data;
    printf("match: %s\n", rule->identifier);
    for (size_t i = 0; i < EXPECTED_COUNT; i++) {
        if (strcmp(rule->identifier, EXPECTED[i]) == 0) {
            check->matched |= 1u << i;
            return CALLBACK_CONTINUE;
        }
    }
    check->unexpected = 1;
    return CALLBACK_CONTINUE;
}

// 16 distinct bytes (entropy 4), then the marker with both values close behind it.
static size_t make_buffer(uint8_t *buffer, size_t capacity) {
    // Copied to offset 16, which puts the marker at 16 and the two four-byte runs at 24 and 30.
    // With 24 bytes here the returned size is 40, and capacity must be at least that.
    static const uint8_t tail[] = {'Q', 'U', 'A',  'R',  'R',  'Y',  0, 0, 0x67, 0x45, 0x23, 0x01,
                                   0,   0,   0xEF, 0xCD, 0xAB, 0x89, 0, 0, 0,    0,    0,    0};
    memset(buffer, 0, capacity);
    for (int i = 0; i < 16; i++)
        buffer[i] = (uint8_t)(i * 17);
    memcpy(buffer + 16, tail, sizeof(tail));
    return 16 + sizeof(tail);
}

static int run_check(void) {
    YR_COMPILER *compiler = NULL;
    YR_RULES *rules = NULL;
    int result = yr_compiler_create(&compiler);
    if (result != ERROR_SUCCESS) {
        printf("engine self-check: yr_compiler_create() failed with code %d\n", result);
        return 1;
    }
    yr_compiler_set_callback(compiler, report_compiler_message, NULL);
    // The call returns the number of errors, not an error code; warnings reach the callback
    // without failing the check.
    if (yr_compiler_add_string(compiler, RULES, NULL) != 0) {
        printf("engine self-check: the rules did not compile\n");
        yr_compiler_destroy(compiler);
        return 1;
    }
    result = yr_compiler_get_rules(compiler, &rules);
    // Destroyed before the result is tested, so both outcomes release it; the rules stay usable
    // without their compiler.
    yr_compiler_destroy(compiler);
    if (result != ERROR_SUCCESS) {
        printf("engine self-check: yr_compiler_get_rules() failed with code %d\n", result);
        return 1;
    }

    uint8_t buffer[64];
    size_t size = make_buffer(buffer, sizeof(buffer));
    CHECK check = {0, 0};
    result = yr_rules_scan_mem(rules, buffer, size, SCAN_FLAGS_NO_TRYCATCH, on_scan_message, &check, 0);
    yr_rules_destroy(rules);
    if (result != ERROR_SUCCESS) {
        printf("engine self-check: yr_rules_scan_mem() failed with code %d\n", result);
        return 1;
    }
    // Three names give (1 << 3) - 1 = 7. If only high_entropy is missing, matched is 5 and the
    // check fails.
    if (check.unexpected || check.matched != (1u << EXPECTED_COUNT) - 1) {
        printf("engine self-check: the matching rules are not the expected ones\n");
        return 1;
    }
    return 0;
}

int main(void) {
    int result = yr_initialize();
    if (result != ERROR_SUCCESS) {
        printf("engine self-check: yr_initialize() failed with code %d\n", result);
        return 1;
    }
    // Kept in a variable so that yr_finalize also runs after a failed check.
    int failed = run_check();
    yr_finalize();
    if (!failed)
        printf("engine self-check: OK\n");
    return failed;
}
