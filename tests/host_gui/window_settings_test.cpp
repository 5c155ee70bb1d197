// The window as a person left it, in the next session: its size, which docks show, and the widths
// they gave a list window's columns.
#include "host/ui/hex_dock.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/output_dock.hpp"
#include "host/ui/search_actions.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

host::OpenOptions described(const std::string &dir) {
    host::OpenOptions options;
    options.input = testing_support::writeFile(
        dir + "/w.json",
        R"({"segments": [{"name": "d", "class": "DATA", "type": "SEG_DATA", "start": "0x1000", "end": "0x1010",
                         "bytes": "41414141"}]})");
    return options;
}

// Search > Bytes, Find all: a list window of the hits of 41.
host::ListWindowDock &listHits(host::MainWindow &window) {
    answerNextDialog([](QDialog &dialog) {
        dialog.findChild<QLineEdit *>("pattern")->setText("41");
        clickButton(dialog, "Find all");
    });
    window.search().askBytes();
    EXPECT_EQ(window.listWindows().size(), 1u);
    return *window.listWindows().at(0);
}

TEST(WindowSettings, SizeDocksAndColumnWidthsComeBackInTheNextSession) {
    std::string dir = testing_support::makeTempDir();
    QSize size;
    {
        auto window = newWindow(dir);
        openAndAnalyse(*window, described(dir));
        window->resize(900, 640);
        window->hexView().close();
        listHits(*window).view()->setColumnWidth(0, 333);
        size = window->size();
        window->close();
    }
    auto window = newWindow(dir);
    EXPECT_EQ(window->size(), size);
    EXPECT_FALSE(window->hexView().isVisible()) << "closed, it stays closed";
    EXPECT_TRUE(window->output().isVisible());
    openAndAnalyse(*window, described(dir));
    EXPECT_EQ(listHits(*window).view()->columnWidth(0), 333);
    // The windows of the other tests start as a first session's.
    QSettings().remove(QStringLiteral("window"));
    QSettings().remove(QStringLiteral("listColumns"));
}

} // namespace
