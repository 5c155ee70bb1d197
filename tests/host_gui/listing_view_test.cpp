// Keys in the listing view.
#include "host/ui/listing_view.hpp"
#include "tests/host_gui/gui_driver.hpp"

#include <QTest>
#include <gtest/gtest.h>

namespace {

host::LoadedImage twoSegments() {
    host::LoadedImage image;
    image.arch = host::Arch::X86_64;
    image.analyse = false;
    for (const char *name : {"code", "bss"}) {
        host::LoadedSegment s;
        s.name = name;
        s.start = image.segments.empty() ? 0x1000 : 0x2000;
        s.end = s.start + 0x40;
        s.bytes.assign(0x40, 0x90);
        image.segments.push_back(s);
    }
    return image;
}

// Qt's type-to-search would ask every row for its text and move to the "bss:" row.
TEST(ListingView, TypingSearchesNoRow) {
    gui_testing::ensureApplication();
    host::Database db(twoSegments());
    host::ListingView view;
    view.listing().setDatabase(&db);
    view.show();
    ASSERT_TRUE(view.showAddress(0x1000));
    int row = view.currentIndex().row();
    QTest::keyClicks(&view, "bss");
    EXPECT_EQ(view.currentIndex().row(), row);
    EXPECT_EQ(view.selectedAddress(), std::optional<ea_t>(0x1000));
}

} // namespace
