#include "ui/my_progress_dialog.hpp"

#include "ui/host_window_finder.hpp"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QWindowStateChangeEvent>

#include <system_error>

namespace {

constexpr int BOX_WIDTH = 250, BOX_HEIGHT = 105;
constexpr auto UPDATE_PERIOD = std::chrono::milliseconds(100);
constexpr int MINIMUM_DURATION_MS = 2000;

// "url(path)" names a file holding the sheet; anything else is the sheet itself. An unreadable
// file gives no sheet.
QString styleSheetText(const char *argument) {
    QString text = QString::fromUtf8(argument);
    if (!text.startsWith("url("))
        return text;
    QFile file(text.mid(4).chopped(1));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

bool isSet(const char *text) {
    return text && *text;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

bool wasMinimised(QEvent *event) {
    return static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized;
}

} // namespace

MyQProgressDialog::MyQProgressDialog(const char *title, const char *label, const char *styleSheet,
                                     const char *icon, std::atomic<bool> &updateDue)
    : QProgressDialog(QString::fromUtf8(label ? label : ""), "CANCEL", 0, 100, mainWindowWidget()) {
    if (title)
        setWindowTitle(QString::fromUtf8(title));
    setAutoReset(false);
    setAutoClose(false);
    setWindowModality(Qt::WindowModal);
    setFixedSize(BOX_WIDTH, BOX_HEIGHT);
    setSizeGripEnabled(false);
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::WindowMinimizeButtonHint);
    setMinimumDuration(MINIMUM_DURATION_MS);

    QFont font("Tahoma", 10, QFont::Normal, false);
    font.setStyleStrategy(QFont::PreferAntialias);
    setFont(font);
    if (auto *bar = findChild<QProgressBar *>())
        bar->setAlignment(Qt::AlignCenter);

    if (isSet(styleSheet)) {
        QString sheet = styleSheetText(styleSheet);
        if (!sheet.isEmpty())
            setStyleSheet(sheet);
    }
    if (isSet(icon))
        setWindowIcon(QIcon(QString::fromUtf8(icon)));
    setValue(0);
    // Until the box shows, its modality is not in force yet: see swallowsInput.
    qApp->installEventFilter(this);

    // Without a timer no update is due after the first poll: the work then runs to its end.
    try {
        updateTimer = std::make_unique<UpdateTimer>(updateDue, UPDATE_PERIOD);
    } catch (const std::system_error &) {
    }
}

// Qt drops the event filters of a deleted object by itself.
MyQProgressDialog::~MyQProgressDialog() = default;

void MyQProgressDialog::showEvent(QShowEvent *event) {
    QProgressDialog::showEvent(event);
    placeControls();
    if (!watchedMainWindow) {
        watchedMainWindow = mainWindowWidget();
        if (watchedMainWindow) {
            watchedMainWindow->installEventFilter(this);
            installEventFilter(this);
        }
    }
    centreOverMainWindow();
}

void MyQProgressDialog::placeControls() {
    if (auto *button = findChild<QPushButton *>()) {
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedSize(90, 25);
        button->move(80, 70);
    }
    if (auto *bar = findChild<QProgressBar *>()) {
        bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        bar->setFixedSize(232, 4);
        bar->move(9, 40);
    }
}

// While the box is armed but not yet visible, the person's input to the main window and its
// docks is dropped, as the box's window modality drops it once the box shows. After a cancel
// the main window takes input again.
bool MyQProgressDialog::swallowsInput(QObject *watched, QEvent *event) const {
    if (!isUserInput(event->type()) || !watched->isWidgetType() || isVisible() || wasCanceled())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    if (target->window()->isModal())
        return false; // a question asked meanwhile, such as the host's own about quitting
    for (QWidget *w = target; w; w = w->parentWidget())
        if (w == parentWidget())
            return true; // the main window, its docks, floating or not, and its menus
    return false;
}

void MyQProgressDialog::centreOverMainWindow() {
    QWidget *main = mainWindowWidget();
    if (!main)
        return;
    QRect mainRect = main->frameGeometry(), boxRect = frameGeometry();
    move(mainRect.left() + mainRect.width() / 2 - boxRect.width() / 2,
         mainRect.top() + mainRect.height() / 2 - boxRect.height() / 2);
}

// Minimising either window minimises the other; restoring either brings both back, the box on
// top and centred. A hidden main window (a host without a face) is left hidden.
bool MyQProgressDialog::eventFilter(QObject *watched, QEvent *event) {
    if (swallowsInput(watched, event)) {
        event->accept(); // an accepted shortcut override keeps the shortcut from firing
        return true;
    }
    if (watched == watchedMainWindow && isVisible()) {
        if (event->type() == QEvent::WindowActivate) {
            // A click on the main window: the window manager activates it, the box takes over.
            activateWindow();
            raise();
        } else if (event->type() == QEvent::Move) {
            // The window manager moves the main window by its frame, which no filter of ours
            // sees: the box goes along.
            centreOverMainWindow();
        }
    }
    if (event->type() != QEvent::WindowStateChange || !watchedMainWindow)
        return QProgressDialog::eventFilter(watched, event);
    QWidget *main = watchedMainWindow;
    if (watched == this) {
        if (isMinimized() && main->isVisible() && !main->isMinimized())
            main->showMinimized();
        else if (!isMinimized() && wasMinimised(event) && main->isMinimized())
            main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    } else if (watched == main && isVisible()) {
        if (main->isMinimized()) {
            if (!isMinimized())
                showMinimized();
        } else {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            placeControls();
            centreOverMainWindow();
            raise();
        }
    }
    return QProgressDialog::eventFilter(watched, event);
}
