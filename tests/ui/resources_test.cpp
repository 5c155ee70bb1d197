/*
 * Checks the compiled-in bundle through its ":/template/" paths: registering and removing it, the
 * sizes and formats of its images, and the line ends of its style sheets. Registration is global
 * to the process, so each test registers first instead of relying on the one before.
 */
#include "ui/resources.hpp"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

const char *const BUNDLE[] = {":/template/icon.png", ":/template/banner.png",
                              ":/template/checkbox-checked.png", ":/template/style.qss",
                              ":/template/progress-style.qss"};

int openable() {
    int count = 0;
    for (const char *path : BUNDLE)
        count += QFile(path).open(QIODevice::ReadOnly);
    return count;
}

TEST(Resources, EveryFileOpensWhileRegisteredOnly) {
    EXPECT_EQ(1, registerResources());
    EXPECT_EQ(5, openable());
    EXPECT_EQ(1, unregisterResources());
    EXPECT_EQ(0, openable());
    EXPECT_EQ(1, unregisterResources()); // not registered: nothing happens
    EXPECT_EQ(0, openable());
    registerResources();
}

// Registrations are not counted: two of them are undone by one removal, and a third call brings
// all five files back.
TEST(Resources, RegisteringTwiceThenRemovingOnceLeavesItRemoved) {
    registerResources();
    registerResources();
    unregisterResources();
    EXPECT_EQ(0, openable());
    registerResources();
    EXPECT_EQ(5, openable());
}

TEST(Resources, ImagesHaveTheirSizesAndFormats) {
    registerResources();
    struct Case {
        const char *path;
        int width, height;
        bool alpha;
    } cases[] = {{":/template/icon.png", 16, 16, false},
                 {":/template/banner.png", 292, 128, true},
                 {":/template/checkbox-checked.png", 10, 10, false}};
    for (const Case &c : cases) {
        QImage image(c.path);
        EXPECT_EQ(QSize(c.width, c.height), image.size()) << c.path;
        EXPECT_EQ(c.alpha, image.hasAlphaChannel()) << c.path;
    }
    // The check mark's ground is the dialog's light grey.
    EXPECT_EQ(qRgb(0xF2, 0xF2, 0xF1), QImage(":/template/checkbox-checked.png").pixel(9, 9));
}

TEST(Resources, StyleSheetsUseCrLfLineEnds) {
    registerResources();
    for (const char *path : {":/template/style.qss", ":/template/progress-style.qss"}) {
        QFile file(path);
        // Opened without QIODevice::Text, which would turn CR LF into LF on reading and hide what
        // is counted here.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        QByteArray text = file.readAll();
        EXPECT_EQ(text.count('\n'), text.count("\r\n")) << path;
        // Keeps an empty file from passing the check above with 0 == 0.
        EXPECT_GT(text.count("\r\n"), 10) << path;
    }
}

} // namespace
