// Saves pictures of the options dialog and the wait box: screenshots FOLDER.
#include "ui/main_dialog.hpp"
#include "ui/my_progress_dialog.hpp"
#include "ui/resources.hpp"
#include "ui/wait_box.hpp"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScreen>

#include <cstdio>

// Showing and painting happen through events, so a widget needs the event loop to run for a while
// before it is grabbed.
static void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

static bool save(const QPixmap &picture, const QDir &folder, const char *name) {
    bool saved = picture.save(folder.filePath(name));
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(folder.filePath(name)));
    return saved;
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that removes Qt's own options, such as
    // -platform, from argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(".");
    registerResources();

    // Must exist before the wait box, which takes the first QMainWindow as its parent and centres
    // itself over it.
    QMainWindow host;
    host.setWindowTitle("host");
    host.setGeometry(0, 0, 640, 480);
    host.show();

    bool ok = true;
    {
        MainDialog dialog;
        dialog.setWindowTitle("Quarry 1.0.0");
        // The constructor sets the boxes from the current options; this changes only the picture.
        dialog.checkBox2->setChecked(true);
        dialog.show();
        settle(300);
        ok &= save(dialog.grab(), folder, "options-dialog.png");
    }

    WaitBox::show("Quarry", "Scanning..", "url(:/template/progress-style.qss)", ":/template/icon.png");
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2600) { // past the box's two invisible seconds
        // Polls as a running scan would; -1 puts the bar in busy mode.
        if (WaitBox::isUpdateDue())
            WaitBox::updateAndPoll(-1);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<MyQProgressDialog *>(widget))
            ok &= save(box->grab(), folder, "wait-box.png");
    // Window 0 means the whole screen, so this picture also shows where the box lies over the
    // host.
    ok &= save(QGuiApplication::primaryScreen()->grabWindow(0), folder, "wait-box-over-host.png");
    WaitBox::hide();
    // 0 when the saves succeeded, 1 when one failed; wrong usage has returned 2 above.
    return ok ? 0 : 1;
}
