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

protected:
    // Tab and Backtab: CONTINUE, CANCEL, the three check boxes, LOAD ALT RULES, and round.
    bool focusNextPrevChild(bool next) override;

public Q_SLOTS:
    // Picks an alternate rules file for this run.
    void pressSelect();

private:
    QList<QWidget *> focusOrder;
};
