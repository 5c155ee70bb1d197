// Saves a picture of the main window after a Quarry run on the sample, with the match list open
// and its second row entered, for a person to look at. Run under an X server (xvfb-run).
#include "host/ui/list_window_dock.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QApplication>
#include <QTableView>
#include <QTest>
#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gui_screenshot OUTPUT.png\n");
        return 2;
    }
    auto window = gui_testing::newWindow();
    gui_testing::openAndAnalyse(*window, gui_testing::sampleOptions(testing_support::makeTempDir()));
    gui_testing::runQuarry(*window);
    std::vector<host::ListWindowDock *> lists = window->listWindows();
    if (lists.empty()) {
        std::fprintf(stderr, "gui_screenshot: no list window opened\n");
        return 1;
    }
    QTableView &view = *lists.front()->view();
    view.selectRow(1);
    lists.front()->enter();
    QTest::qWait(300); // the repaints after the run
    if (!window->grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "gui_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    window->close();
    return 0;
}
