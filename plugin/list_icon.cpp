// Qt comes first: the engine's header defines a macro named parent.
#include <QByteArray>
#include <QFile>

#include "plugin/shell.hpp"
#include "plugin/state.hpp"
#include "sdk/ui.hpp"
#include "ui/resources.hpp"

void loadListIcon() {
    resourcesLoaded = true;
    registerResources();
    QFile icon(":/template/icon.png");
    if (!icon.open(QIODevice::ReadOnly))
        return;
    QByteArray png = icon.readAll();
    listIcon = load_custom_icon(png.constData(), static_cast<unsigned int>(png.size()), "png");
}
