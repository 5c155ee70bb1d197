#include "ui/main_dialog.hpp"

#include "plugin/console.hpp"
#include "plugin/state.hpp"
#include "rules/rule_compiler.hpp"
#include "ui/options_dialog.hpp"

#include <QApplication>
#include <QFile>
#include <QPushButton>

#include <memory>

MainDialog::MainDialog() : QDialog(QApplication::activeWindow()) {
    setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // The first accept button becomes the default one when the dialog shows.
    buttonBox->addButton("CONTINUE", QDialogButtonBox::AcceptRole);
    buttonBox->addButton("CANCEL", QDialogButtonBox::RejectRole);

    checkBox1->setChecked(placeComments);
    checkBox2->setChecked(singleThreaded);
    checkBox3->setChecked(verboseMessages);

    QFile style(":/template/style.qss");
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(style.readAll()));
}

MainDialog::~MainDialog() = default;

void MainDialog::pressSelect() {
    selectAlternateRules();
}

bool showOptionsDialog() {
    auto dialog = std::make_unique<MainDialog>();
    qstring version;
    dialog->setWindowTitle(QString::asprintf("Quarry %s", versionString(version).c_str()));
    if (dialog->exec() == 0)
        return true;
    placeComments = dialog->checkBox1->isChecked();
    singleThreaded = dialog->checkBox2->isChecked();
    verboseMessages = dialog->checkBox3->isChecked();
    return false;
}
