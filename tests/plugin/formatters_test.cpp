// The text formatters, errorText, fileSize and debugMessage.
#include "plugin/console.hpp"
#include "plugin/formatters.hpp"
#include "rules/rules.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Shared by the count and the byte size tests, which both map a 64-bit value to a text.
struct CountCase {
    uint64_t value;
    const char *text;
};

TEST(FormatCount, GroupsDigitsByThousands) {
    // The largest value is also the longest text: 20 digits and 6 commas, which must fit
    // COUNT_TEXT_SIZE with the terminator.
    const CountCase cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {UINT64_MAX, "18,446,744,073,709,551,615"},
    };
    for (const CountCase &c : cases) {
        char out[COUNT_TEXT_SIZE];
        EXPECT_STREQ(formatCount(c.value, out), c.text) << c.value;
    }
}

TEST(FormatByteSize, PicksUnitAndKeepsOneDecimalAboveAFraction) {
    // 1075 / 1024 is 1.0498, too small a fraction to show, while 1076 / 1024 is 1.0508 and gives
    // 1.1. 2047 bytes round to 2.0 but keep the decimal, since the value is not a whole 2 KB. TB
    // is the last unit, so UINT64_MAX, about 2^64 / 2^40, prints as 16777216 TB.
    const CountCase cases[] = {
        {0, "0 bytes"},         {1, "1 byte"},
        {1023, "1023 bytes"},   {1024, "1 KB"},
        {1075, "1 KB"},         {1076, "1.1 KB"},
        {2047, "2.0 KB"},       {1ull << 20, "1 MB"},
        {3ull << 19, "1.5 MB"}, {(1ull << 31) - 1, "2.0 GB"},
        {1ull << 31, "2 GB"},   {UINT64_MAX, "16777216 TB"},
    };
    for (const CountCase &c : cases) {
        char out[BYTESIZE_TEXT_SIZE];
        EXPECT_STREQ(formatByteSize(c.value, out), c.text) << c.value;
    }
}

TEST(FormatDuration, ComparesUnscaledSeconds) {
    // The unit is chosen before rounding: 59.996 is below 60, so it stays in seconds although it
    // prints as 60.00.
    const struct {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0.0ms"},
        {0.49999, "500.0ms"},
        {0.5, "0.50 seconds"},
        {1.234, "1.23 seconds"},
        {59.996, "60.00 seconds"},
        {60, "1.00 minutes"},
        {90, "1.50 minutes"},
        {3599.9, "60.00 minutes"},
        {3600, "1.00 hours"},
        {5400, "1.50 hours"},
    };
    for (const auto &c : cases) {
        char out[DURATION_TEXT_SIZE];
        EXPECT_STREQ(formatDuration(c.seconds, out), c.text) << c.seconds;
    }
}

TEST(VersionString, IsMajorMinorPatch) {
    // The old content shows that the text is replaced, not appended to.
    qstring out("left over");
    EXPECT_STREQ(versionString(out).c_str(), "1.0.0");
}

TEST(ErrorText, SystemTextWithoutLineBreakOrUnknown) {
    char out[ERROR_TEXT_SIZE];
    EXPECT_STREQ(errorText(ENOENT, out), std::strerror(ENOENT));
    EXPECT_STREQ(errorText(0x7FFF1234u, out), "Unknown");
}

TEST(FileSize, SizesWithoutMovingAndFailsOnPipes) {
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fileSize(file), 0);
    fputs("twelve bytes", file);
    // A position in the middle shows that measuring puts the file position back.
    fseek(file, 3, SEEK_SET);
    EXPECT_EQ(fileSize(file), 12);
    EXPECT_EQ(ftell(file), 3);
    fclose(file);

    // A pipe cannot be sought, and -1 keeps that failure apart from the 0 of an empty file.
    FILE *pipe = popen("true", "r");
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(fileSize(pipe), -1);
    pclose(pipe);
}

TEST(DebugMessage, IgnoresNullAndCutsLongText) {
    testing::internal::CaptureStderr();
    debugMessage(nullptr);
    debugMessage("%s", std::string(5000, 'x').c_str());
    std::string sent = testing::internal::GetCapturedStderr();
    // Both calls are captured together, so this also proves that the null message sent nothing.
    EXPECT_EQ(sent, std::string(4095, 'x'));
}

} // namespace
