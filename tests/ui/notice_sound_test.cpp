#include "ui/notice_sound.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

// The suite's application runs on the offscreen platform, which cannot sound: the BEL byte.
TEST(NoticeSound, WithoutAWindowSystemIsTheBellByteOnStandardError) {
    FILE *captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    int saved = dup(STDERR_FILENO);
    dup2(fileno(captured), STDERR_FILENO);
    playNoticeSound();
    dup2(saved, STDERR_FILENO);
    close(saved);

    std::rewind(captured);
    std::string text(16, '\0');
    text.resize(std::fread(&text[0], 1, text.size(), captured));
    std::fclose(captured);
    EXPECT_EQ(text, "\a");
}
