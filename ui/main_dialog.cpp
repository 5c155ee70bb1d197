#include "ui/main_dialog.hpp"

#include "plugin/state.hpp"
#include "rules/rules.hpp"

#include <QApplication>
#include <QFile>
#include <QPushButton>

namespace {

// The sheet's 13-pixel font in the form's 118-pixel check boxes: with the style's usual gap
// after the indicator, "Place comments" is cut by two pixels.
const QString CHECK_BOX_SPACING = QStringLiteral("\nQCheckBox { spacing: 2px; }\n");

} // namespace

MainDialog::MainDialog() : QDialog(QApplication::activeWindow()) {
    setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    // CONTINUE is the default button and has the focus first, so Enter continues at once.
    QPushButton *proceed = buttonBox->addButton("CONTINUE", QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttonBox->addButton("CANCEL", QDialogButtonBox::RejectRole);
    proceed->setDefault(true);
    proceed->setFocus();
    focusOrder = {proceed, cancel, checkBox1, checkBox2, checkBox3, pushButton1};
    // Connected here rather than in the form: Qt 6's uic connects a form's slots through
    // QDialog, which has no pressSelect.
    connect(pushButton1, &QPushButton::pressed, this, &MainDialog::pressSelect);

    checkBox1->setChecked(placeComments);
    checkBox2->setChecked(singleThreaded);
    checkBox3->setChecked(verboseMessages);

    QFile style(":/template/style.qss");
    if (style.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(style.readAll()) + CHECK_BOX_SPACING);
}

MainDialog::~MainDialog() = default;

// The button box lays its buttons out again whenever its style changes and puts itself, with
// its first button as focus proxy, into the focus chain; Tab then circles between the two
// buttons. The dialog's own order holds instead.
bool MainDialog::focusNextPrevChild(bool next) {
    int at = focusOrder.indexOf(focusWidget());
    if (at < 0)
        return QDialog::focusNextPrevChild(next);
    int count = int(focusOrder.size());
    focusOrder[(at + (next ? 1 : count - 1)) % count]->setFocus(next ? Qt::TabFocusReason
                                                                     : Qt::BacktabFocusReason);
    return true;
}

void MainDialog::pressSelect() {
    selectAlternateRules();
}
