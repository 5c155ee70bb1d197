/* A shared object that links the engine, as the plug-in does. */

#include <yara.h>

static const char MALFORMED[] = "rule echoed { strings: $a = /ab\\\nc/ condition: $a }\n";
static const char GOOD[] =
    "import \"area\"\n"
    "rule probe { strings: $a = \"probe\" condition: $a and area.scan(@a, 32, 1, 8, \"ABCD\") }\n";

static int matched(YR_SCAN_CONTEXT *context, int message, void *message_data, void *user_data) {
    (void)context;
    (void)message_data;
    if (message == CALLBACK_MSG_RULE_MATCHING)
        (*(int *)user_data)++;
    return CALLBACK_CONTINUE;
}

static int compile(const char *source, YR_RULES **rules) {
    YR_COMPILER *compiler = NULL;
    if (yr_compiler_create(&compiler) != ERROR_SUCCESS)
        return -1;
    int errors = yr_compiler_add_string(compiler, source, NULL);
    if (errors == 0 && rules != NULL && yr_compiler_get_rules(compiler, rules) != ERROR_SUCCESS)
        errors = -1;
    yr_compiler_destroy(compiler);
    return errors;
}

/* 0 when the malformed rule is refused (its lexer writes to stdout on the way) and the good rule
 * compiles and matches. */
__attribute__((visibility("default"))) int engine_probe_run(void) {
    if (yr_initialize() != ERROR_SUCCESS)
        return 1;
    int failed = compile(MALFORMED, NULL) <= 0;

    YR_RULES *rules = NULL;
    if (compile(GOOD, &rules) != 0) {
        failed = 1;
    } else {
        static const uint8_t data[] = "..probe.................";
        int matches = 0;
        failed |= yr_rules_scan_mem(rules, data, sizeof(data), 0, matched, &matches, 0) != ERROR_SUCCESS;
        failed |= matches != 1;
        yr_rules_destroy(rules);
    }
    yr_finalize();
    return failed;
}
