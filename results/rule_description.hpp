// The text a rule's metadata gives as its description.
#pragma once

#include <yara.h>

// Value of the rule's first string metadata entry named "description"; null when there is no
// such entry or its value is absent. Entries of other types are passed over.
const char *ruleDescription(const YR_RULE *rule);
