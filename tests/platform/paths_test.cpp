/*
 * Checks the path helpers on plain strings: telling relative from absolute, finding the file name,
 * joining a folder with a relative path, and making a full path. The joining tests also fix how
 * "." and ".." fold and when a result is too long for its buffer. Capacities count the terminating
 * zero, and a refused path must leave an empty string behind.
 */
#include "platform/paths.hpp"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

std::string repeated(char c, size_t count) {
    return std::string(count, c);
}

} // namespace

TEST(Paths, RelativeTestAndFileName) {
    EXPECT_TRUE(platform::isRelativePath("inc.yar"));
    EXPECT_TRUE(platform::isRelativePath("./inc.yar"));
    EXPECT_TRUE(platform::isRelativePath(""));
    EXPECT_FALSE(platform::isRelativePath("/r/inc.yar"));
    EXPECT_STREQ(platform::findFileName("/r/rules/default.yar"), "default.yar");
    // A path that ends in a slash has an empty file name, not the last folder's.
    EXPECT_STREQ(platform::findFileName("/r/rules/"), "");
    EXPECT_STREQ(platform::findFileName("default.yar"), "default.yar");
}

TEST(Paths, CombineFoldsAndRespectsTheCapacity) {
    // "/r/" + 255 characters = 258 characters; one more still fits 260 with the terminator.
    const std::string name255 = repeated('n', 255);
    struct Case {
        std::string folder, relative;
        size_t capacity;
        // Empty can stand for a refusal because no case here expects an empty path as a success.
        std::string expected; // empty: does not fit
    };
    // Surplus ".." steps stop at the root of an absolute path but stay in a relative one, hence
    // "/inc.yar" against "../inc.yar". The last two cases sit on the limit: "/r/inc.yar" has 10
    // characters and needs a capacity of 11.
    const Case cases[] = {
        {"/r/rules/", "inc.yar", 260, "/r/rules/inc.yar"},
        {"/r/rules", "inc.yar", 260, "/r/rules/inc.yar"},
        {"/r/rules/", "./sub/../inc.yar", 260, "/r/rules/inc.yar"},
        {"/r/rules/", "../other/./inc.yar", 260, "/r/other/inc.yar"},
        {"/r/rules/", "../../../../inc.yar", 260, "/inc.yar"},
        {"/r//rules/", "sub//inc.yar", 260, "/r/rules/sub/inc.yar"},
        {"/r/rules/", "sub/", 260, "/r/rules/sub/"},
        {"/r/rules/", "sub/..", 260, "/r/rules"},
        {"/r/rules/", "", 260, "/r/rules/"},
        {"/r/rules/", "/abs/./inc.yar", 260, "/abs/inc.yar"},
        {"rules/", "../../inc.yar", 260, "../inc.yar"},
        {"", "sub/inc.yar", 260, "sub/inc.yar"},
        {"/r/", name255 + "x", 260, "/r/" + name255 + "x"},
        {"/r/", name255 + "xy", 260, ""},
        {"/r/" + name255 + "/", "../inc.yar", 260, "/r/inc.yar"}, // long only before folding
        {"/r/", "inc.yar", 11, "/r/inc.yar"},
        {"/r/", "inc.yar", 10, ""},
    };
    for (const Case &c : cases) {
        // Filled beforehand, so a refused call passes only if it clears the buffer.
        char out[400] = "stale";
        bool fits = platform::combinePath(out, c.capacity, c.folder.c_str(), c.relative.c_str());
        EXPECT_EQ(fits, !c.expected.empty()) << c.folder << " + " << c.relative;
        EXPECT_EQ(out, c.expected) << c.folder << " + " << c.relative;
    }
}

TEST(Paths, FullPathStartsRelativePathsAtTheWorkingFolder) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    char out[4096];

    EXPECT_TRUE(platform::fullPath(out, sizeof out, "/a/b/../c/./d.yar"));
    EXPECT_STREQ(out, "/a/c/d.yar");
    EXPECT_TRUE(platform::fullPath(out, sizeof out, "x/./y.yar"));
    // A working folder of "/" already ends in the slash, so it is dropped to avoid expecting
    // "//x/y.yar".
    EXPECT_EQ(out, (here == "/" ? "" : here) + "/x/y.yar");
    EXPECT_FALSE(platform::fullPath(out, sizeof out, ""));
    EXPECT_STREQ(out, "");

    // 260 characters need 261 bytes and are refused; the first 259 of them need exactly 260 and
    // fit.
    const std::string tooLong = "/" + repeated('n', 259);
    EXPECT_FALSE(platform::fullPath(out, 260, tooLong.c_str()));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(platform::fullPath(out, 260, tooLong.substr(0, 259).c_str()));
}
