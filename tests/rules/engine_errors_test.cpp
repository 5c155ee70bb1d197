// Names of the engine's error codes.
#include "rules/rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <yara.h>

namespace {

// Code 5 is a gap between named codes, 63 is the last name tested and 64 lies just past it. The
// negative and the huge code must give UNKNOWN too, rather than index outside the table.
TEST(EngineErrorName, NamesEveryCodeAndUnknownOutsideTheTable) {
    const struct {
        int code;
        const char *name;
    } cases[] = {
        {0, "ERROR_SUCCESS"},
        {4, "ERROR_COULD_NOT_MAP_FILE"},
        {5, "UNKNOWN"},
        {6, "ERROR_INVALID_FILE"},
        {11, "ERROR_SYNTAX_ERROR"},
        {28, "ERROR_CALLBACK_ERROR"},
        {63, "ERROR_IDENTIFIER_MATCHES_WILDCARD"},
        {64, "UNKNOWN"},
        {-1, "UNKNOWN"},
        {1 << 30, "UNKNOWN"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(engineErrorName(c.code), c.name) << c.code;
}

// The table follows the engine's own constants.
TEST(EngineErrorName, AgreesWithTheEngineConstants) {
    // The codes come from yara.h here instead of literals, so a name that sits at another number
    // than the engine's constant fails.
    EXPECT_STREQ(engineErrorName(ERROR_INSUFFICIENT_MEMORY), "ERROR_INSUFFICIENT_MEMORY");
    EXPECT_STREQ(engineErrorName(ERROR_INCLUDES_CIRCULAR_REFERENCE), "ERROR_INCLUDES_CIRCULAR_REFERENCE");
    EXPECT_STREQ(engineErrorName(ERROR_UNKNOWN_MODULE), "ERROR_UNKNOWN_MODULE");
    EXPECT_STREQ(engineErrorName(ERROR_COULD_NOT_READ_FILE), "ERROR_COULD_NOT_READ_FILE");
    EXPECT_STREQ(engineErrorName(ERROR_BLOCK_NOT_READY), "ERROR_BLOCK_NOT_READY");
}

} // namespace
