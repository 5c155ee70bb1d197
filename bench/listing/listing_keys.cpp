// bench-listing [FILE]: FILE (by default libLLVM-15) opened in the host's main window; the time
// of one key press in its listing, beside what Qt's row-by-row type-to-search takes there.
#include "bench/table/table.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/main_window.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Milliseconds that body takes, events it posted included.
double millisecondsOf(const std::function<void()> &body) {
    QElapsedTimer clock;
    clock.start();
    body();
    QApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    std::string file = argc > 1 ? argv[1] : "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1";
    if (access(file.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "bench-listing: %s is not readable (give another file)\n", file.c_str());
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    host::MainWindow window(scratch.path().toStdString() + "/no-plugins");
    window.show();
    host::OpenOptions options;
    options.input = file;
    options.dbPath = scratch.path().toStdString() + "/listing.qdb";
    QString error;
    if (!window.openFile(options, &error)) {
        std::fprintf(stderr, "bench-listing: %s\n", error.toUtf8().constData());
        return 1;
    }
    while (window.session().analysis().pending())
        QTest::qWait(50);
    QTest::qWait(200); // the listing takes the analysed items

    host::ListingView &listing = window.listing();
    listing.setFocus();
    int rows = listing.model()->rowCount();
    double keyPress = millisecondsOf([&] { QTest::keyClick(&listing, Qt::Key_M); });
    double rowSearch =
        millisecondsOf([&] { listing.QAbstractItemView::keyboardSearch(QStringLiteral("m")); });
    // For information: the listing's own search against Qt's.
    const char *section = "(11) the listing of libLLVM-15: one key press (wall)";
    bench::Table table;
    table.add({section, "a key press in the listing", bench::milliseconds(keyPress / 1e3), "", true,
               std::to_string(rows) + " rows"});
    table.add({section, "Qt's type-to-search over the same rows / the key press",
               bench::fixed(rowSearch / std::max(keyPress, 0.001), 0) + "x", "", true,
               bench::milliseconds(rowSearch / 1e3)});
    table.finish();
    return 0;
}
