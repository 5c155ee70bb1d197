/*
 * Scans a rule's metadata in order; the pointer returned is into the compiled rules and dies with
 * them.
 */
#include "results/results.hpp"

#include <cstring>

const char *ruleDescription(const YR_RULE *rule) {
    const YR_META *meta;
    yr_rule_metas_foreach(rule, meta) {
        if (meta->type == META_TYPE_STRING && meta->identifier &&
            std::strcmp(meta->identifier, "description") == 0)
            return meta->string;
    }
    return nullptr;
}
