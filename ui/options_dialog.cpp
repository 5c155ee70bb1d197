/*
 * Carries the modal dialog's check boxes over to option variables that outlive it.
 */
#include "ui/options_dialog.hpp"
// Qt ahead of the engine header that plugin/state.hpp brings in.
#include "ui/main_dialog.hpp"

#include "plugin/formatters.hpp"
#include "plugin/state.hpp"

#include <memory>

bool showOptionsDialog() {
    auto dialog = std::make_unique<MainDialog>();
    qstring version;
    dialog->setWindowTitle(QString::asprintf("Quarry %s", versionString(version).c_str()));
    // 0 is QDialog::Rejected; returning here leaves the three options at their earlier values.
    if (dialog->exec() == 0)
        return true;
    placeComments = dialog->checkBox1->isChecked();
    singleThreaded = dialog->checkBox2->isChecked();
    verboseMessages = dialog->checkBox3->isChecked();
    return false;
}
