/*
 * Each call picks its route afresh from the running application object and its platform.
 */
#include "ui/notice_sound.hpp"

#include "platform/system.hpp"

#include <QApplication>

void playNoticeSound() {
    // The cast gives null without a widgets application.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QString name = QGuiApplication::platformName();
        if (name != QLatin1String("offscreen") && name != QLatin1String("minimal")) {
            QApplication::beep();
            return;
        }
    }
    platform::debugOutput("\a");
}
