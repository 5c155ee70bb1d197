// The options dialog: banner, the three option check boxes, LOAD ALT RULES, the project link and
// CONTINUE / CANCEL.
#pragma once

#include "ui_main_dialog.h"

#include <QDialog>

class MainDialog : public QDialog, public Ui::MainCIDialog {
    Q_OBJECT
public:
    // Parent: the active window. Check boxes show the current options.
    MainDialog();
    ~MainDialog() override;

public Q_SLOTS:
    // Picks an alternate rules file for this run.
    void pressSelect();
};
