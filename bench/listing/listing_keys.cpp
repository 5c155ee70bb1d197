// bench-listing [FILE]: FILE (by default libLLVM-15) opened in the host's main window; the time
// of one key press in its listing, beside what Qt's row-by-row type-to-search takes there.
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
    std::printf("%-48s %12s\n", "listing of a large database", "");
    std::printf("  %-46s %12d\n", "rows", rows);
    std::printf("  %-46s %9.1f ms\n", "a key press in the listing", keyPress);
    std::printf("  %-46s %9.1f ms\n", "Qt's type-to-search over the same rows", rowSearch);
    std::printf("  %-46s %11.0fx\n", "type-to-search / key press", rowSearch / std::max(keyPress, 0.001));
    return 0;
}
