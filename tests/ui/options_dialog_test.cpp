/*
 * Checks the options dialog's form, look, keyboard handling and effect on the plug-in's global
 * options. Tests of the static form construct a MainDialog directly, while tests of its outcome go
 * through showOptionsDialog, whose modal loop blocks until a queued callback operates the dialog
 * and closes it. The options and the rules path are globals shared with the dialog, so the fixture
 * resets the three options and the picker's state before each test. The file picker is replaced by
 * a function defined here that counts its calls and returns a prepared answer.
 */
#include "tests/ui/ui_environment.hpp"
#include "ui/main_dialog.hpp"
#include "ui/options_dialog.hpp"
#include "ui/resources.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Last: the engine header that it includes defines a macro named parent.
#include "plugin/state.hpp"

// The host's file picker, answered by the test.
static int askFileCalls = 0;
// Empty stands for a picker the user cancelled.
static std::string askFileAnswer;
char *ask_file(bool, const char *, const char *, ...) {
    ++askFileCalls;
    // The returned pointer refers to askFileAnswer's own buffer, so it holds only until that
    // string is changed.
    return askFileAnswer.empty() ? nullptr : askFileAnswer.data();
}

namespace {

// Finds a button by its exact label, independent of the order in which the box lists its buttons;
// null when no label matches.
QPushButton *boxButton(MainDialog &dialog, const char *text) {
    for (QAbstractButton *button : dialog.buttonBox->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

// Where a key press goes: the focused control, else the dialog.
QWidget *focused(MainDialog &dialog) {
    return dialog.focusWidget() ? dialog.focusWidget() : &dialog;
}

class OptionsDialog : public testing::Test {
protected:
    // Tests that expect other options set them after this has run. rulesPath is not reset here, so
    // the tests that read it fill it first.
    void SetUp() override {
        registerResources();
        placeComments = true;
        singleThreaded = false;
        verboseMessages = false;
        askFileCalls = 0;
        askFileAnswer.clear();
    }

    // Runs showOptionsDialog; act gets the dialog once its modal loop runs.
    bool runDialog(std::function<void(MainDialog &)> act) {
        // Tells a callback that ran to its end from one that stopped early or never started;
        // either of those fails the check after the dialog closes.
        bool acted = false;
        // showOptionsDialog blocks, so the callback is queued beforehand and fires from inside the
        // dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<MainDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, dialog);
            title = dialog->windowTitle();
            act(*dialog);
            acted = true;
            // A guard for an act that leaves the dialog open: after three seconds it records a
            // failure and rejects, so the run does not hang. With the dialog as its context, the
            // timer is dropped when the dialog is destroyed.
            QTimer::singleShot(3000, dialog, [dialog] {
                ADD_FAILURE() << "the dialog is still open";
                dialog->reject();
            });
        });
        // True means cancelled, false means the user continued.
        bool cancelled = showOptionsDialog();
        EXPECT_TRUE(acted);
        return cancelled;
    }

    // Copied while the dialog is open, for checks made after it is gone.
    QString title;
};

TEST_F(OptionsDialog, FormMatchesItsLayout) {
    MainDialog dialog;
    // The rows stand in creation order, because each one is also compared with the child at the
    // same position.
    struct Case {
        QWidget *widget;
        const char *name;
        QRect geometry;
        const char *text; // null: not a text widget
        const char *toolTip;
        bool formFont;
    } cases[] = {
        {dialog.buttonBox, "buttonBox", {120, 320, 156, 24}, nullptr, "", false},
        {dialog.checkBox1,
         "checkBox1",
         {15, 148, 118, 17},
         "Place comments",
         "Automatically place match label comments.",
         true},
        {dialog.checkBox2,
         "checkBox2",
         {15, 176, 116, 17},
         "Single threaded",
         "Force single thread, else use a thread per CPU core concurrent scan.",
         true},
        {dialog.checkBox3,
         "checkBox3",
         {15, 202, 135, 17},
         "Verbose messages",
         "Show YARA rule warnings and additional processing messages.",
         true},
        {dialog.linkLabel,
         "linkLabel",
         {15, 280, 99, 16},
         "<a href=\"https://quarry.example.org/\" style=\"color:#AEADA9;\">Quarry Github</a>",
         "Click to open the Quarry Github.",
         true},
        {dialog.image, "image", {0, 0, 292, 128}, "", "", false},
        {dialog.pushButton1,
         "pushButton1",
         {15, 240, 129, 27},
         "LOAD ALT RULES",
         "Select alternate YARA rule file to load. Default \\\"yara_rules\\\\default.yar\\\" from the IDA "
         "\\\"plugins\\\" folder.",
         true},
    };
    // Creation order is the default focus order.
    QObjectList children = dialog.children();
    // A widget added or moved in the form shifts this index, and every row after it fails. value()
    // gives null past the end, which fails the comparison without a crash.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.name, c.widget->objectName());
        EXPECT_EQ(c.widget, children.value(index++));
        EXPECT_EQ(c.geometry, c.widget->geometry());
        EXPECT_EQ(c.toolTip, c.widget->toolTip());
        if (c.text) {
            // Read as a property because check boxes, labels and push buttons all have a text but
            // share no text() in QWidget.
            QString text = c.widget->property("text").toString();
            EXPECT_EQ(c.text, text);
        }
        if (c.formFont) {
            EXPECT_EQ("Noto Sans", c.widget->font().family());
            EXPECT_EQ(10, c.widget->font().pointSize());
        }
    }
    EXPECT_TRUE(dialog.linkLabel->openExternalLinks());
    EXPECT_EQ(QFrame::Sunken, dialog.linkLabel->frameShadow());
    // The pixmap has exactly the label's size, 292 by 128, so it is shown neither cut nor with a
    // margin.
    EXPECT_EQ(QSize(292, 128), dialog.image->pixmap(Qt::ReturnByValue).size());
    // With autoDefault on, the button would take Enter for itself when focused, in place of
    // CONTINUE.
    EXPECT_FALSE(dialog.pushButton1->autoDefault());
}

TEST_F(OptionsDialog, IsAFixedStyledModalDialogWithoutHelpButton) {
    MainDialog dialog;
    EXPECT_EQ("MainCIDialog", dialog.objectName());
    EXPECT_EQ(QSize(292, 354), dialog.size());
    // Equal minimum and maximum sizes are what stops the user from resizing the window.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_EQ(QSizePolicy::Fixed, dialog.sizePolicy().horizontalPolicy());
    EXPECT_EQ(QSizePolicy::Fixed, dialog.sizePolicy().verticalPolicy());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.windowIcon().isNull());

    QFile style(":/template/style.qss");
    ASSERT_TRUE(style.open(QIODevice::ReadOnly | QIODevice::Text));
    // The sheet has to be the resource's text followed by this one extra rule, so an edit to
    // either side shows up here.
    EXPECT_EQ(QString::fromUtf8(style.readAll()) + "\nQCheckBox { spacing: 2px; }\n", dialog.styleSheet());

    EXPECT_STREQ("MainDialog", dialog.metaObject()->className());
    EXPECT_EQ(&dialog, dialog.qt_metacast("MainDialog"));
    // A second base class can lie at another address than the dialog itself, so the expected
    // pointer comes from a static_cast.
    EXPECT_EQ(static_cast<Ui::MainCIDialog *>(&dialog), dialog.qt_metacast("Ui::MainCIDialog"));
}

TEST_F(OptionsDialog, CancelStandsLeftOfContinue) {
    MainDialog dialog;
    // Shown first so that the button box lays out its buttons; their x positions are compared
    // below.
    dialog.show();
    QPushButton *ok = boxButton(dialog, "CONTINUE"), *cancel = boxButton(dialog, "CANCEL");
    ASSERT_TRUE(ok && cancel);
    EXPECT_EQ(2, dialog.buttonBox->buttons().size());
    EXPECT_EQ(QDialogButtonBox::AcceptRole, dialog.buttonBox->buttonRole(ok));
    EXPECT_EQ(QDialogButtonBox::RejectRole, dialog.buttonBox->buttonRole(cancel));
    EXPECT_LT(cancel->x(), ok->x());
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(OptionsDialog, CheckedBoxShowsTheCheckMarkOnTheDarkGround) {
    MainDialog dialog;
    dialog.checkBox1->setChecked(true);
    dialog.checkBox2->setChecked(false);
    dialog.show();
    // Renders the dialog into an image, where a child's pos() is also its pixel position.
    QImage picture = dialog.grab().toImage();
    QImage mark(":/template/checkbox-checked.png");
    // Find the mark's pixels somewhere in checkBox1's indicator, and not in checkBox2's.
    auto showsMark = [&](QWidget *box) {
        QPoint origin = box->pos();
        // Tries each offset at which a 10 by 10 square fits in the box's height and its leftmost
        // 20 pixels. For a box 17 high, y runs from 0 to 7 and x from 0 to 10, which makes 88
        // positions.
        for (int y = 0; y + 10 <= box->height(); ++y)
            for (int x = 0; x + 10 <= 20; ++x) {
                // One differing pixel ends both inner loops, and the search moves on to the next
                // offset.
                bool same = true;
                for (int j = 0; j < 10 && same; ++j)
                    for (int i = 0; i < 10 && same; ++i)
                        same = picture.pixel(origin.x() + x + i, origin.y() + y + j) == mark.pixel(i, j);
                if (same)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(showsMark(dialog.checkBox1));
    EXPECT_FALSE(showsMark(dialog.checkBox2));
    // The point (200, 200) lies right of the check boxes and between the image and the button box,
    // so it shows the bare background.
    EXPECT_EQ(qRgb(0x30, 0x30, 0x30), picture.pixel(200, 200));
}

TEST_F(OptionsDialog, OpensWithTheCurrentOptions) {
    // Each value is the opposite of the fixture's, so a dialog that ignored the options would
    // fail. They are set before construction, when the boxes get their state.
    placeComments = false;
    singleThreaded = true;
    verboseMessages = true;
    MainDialog dialog;
    EXPECT_FALSE(dialog.checkBox1->isChecked());
    EXPECT_TRUE(dialog.checkBox2->isChecked());
    EXPECT_TRUE(dialog.checkBox3->isChecked());
}

// Each way out of the dialog after the user toggled every box.
TEST_F(OptionsDialog, ContinueStoresTheOptionsEveryOtherWayOutKeepsThem) {
    // Every box ends up different from its option, so whether the options were stored can be seen
    // in each of the three.
    auto toggleAll = [](MainDialog &d) {
        for (QCheckBox *box : {d.checkBox1, d.checkBox2, d.checkBox3})
            box->toggle();
    };
    struct Case {
        const char *name;
        std::function<void(MainDialog &)> leave;
        bool cancelled;
    } cases[] = {
        {"click CONTINUE", [](MainDialog &d) { QTest::mouseClick(boxButton(d, "CONTINUE"), Qt::LeftButton); },
         false},
        {"Enter as the dialog opens", [](MainDialog &d) { QTest::keyClick(focused(d), Qt::Key_Return); },
         false},
        {"Enter on a check box", [](MainDialog &d) { QTest::keyClick(d.checkBox2, Qt::Key_Return); }, false},
        {"Enter on LOAD ALT RULES", [](MainDialog &d) { QTest::keyClick(d.pushButton1, Qt::Key_Return); },
         false},
        {"click CANCEL", [](MainDialog &d) { QTest::mouseClick(boxButton(d, "CANCEL"), Qt::LeftButton); },
         true},
        {"Escape", [](MainDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
        {"close button", [](MainDialog &d) { d.close(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset on each pass, since a case that continues has stored the toggled values in the
        // globals.
        placeComments = true;
        singleThreaded = false;
        verboseMessages = false;
        bool cancelled = runDialog([&](MainDialog &d) {
            toggleAll(d);
            c.leave(d);
        });
        EXPECT_EQ(c.cancelled, cancelled);
        // placeComments starts true and is toggled to false: continuing stores false, cancelling
        // keeps true, so it equals cancelled. The other two start false and come out the other way
        // round.
        EXPECT_EQ(c.cancelled, placeComments);
        EXPECT_EQ(!c.cancelled, singleThreaded);
        EXPECT_EQ(!c.cancelled, verboseMessages);
        EXPECT_EQ("Quarry 1.0.0", title);
        EXPECT_EQ(0, askFileCalls); // Enter never presses LOAD ALT RULES
    }
}

TEST_F(OptionsDialog, FocusStartsOnContinueAndTabVisitsEveryControlInOrder) {
    runDialog([](MainDialog &d) {
        QPushButton *proceed = boxButton(d, "CONTINUE");
        EXPECT_EQ(proceed, d.focusWidget());
        std::vector<QWidget *> visited;
        // Six presses make the full round from CONTINUE: CANCEL, the three boxes, LOAD ALT RULES
        // and CONTINUE again. The link label is not a stop.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(focused(d), Qt::Key_Tab);
            visited.push_back(d.focusWidget());
        }
        std::vector<QWidget *> order{boxButton(d, "CANCEL"), d.checkBox1, d.checkBox2, d.checkBox3,
                                     d.pushButton1,          proceed};
        EXPECT_EQ(order, visited);
        // One step back from CONTINUE must reach the control that precedes it in the round.
        QTest::keyClick(proceed, Qt::Key_Backtab);
        EXPECT_EQ(d.pushButton1, d.focusWidget());
        // Leaves the modal loop; without it the guard in runDialog would report a failure.
        d.reject();
    });
}

// The form's font and fixed geometry leave the check-box labels little room: none may be cut.
TEST_F(OptionsDialog, NoLabelIsClipped) {
    MainDialog dialog;
    dialog.show();
    for (QCheckBox *box : {dialog.checkBox1, dialog.checkBox2, dialog.checkBox3}) {
        SCOPED_TRACE(box->text().toStdString());
        QStyleOptionButton option;
        // initFrom takes over the widget's rectangle, state and font metrics but not its text,
        // which is set separately.
        option.initFrom(box);
        option.text = box->text();
        // The space the style leaves for the label beside the indicator, compared with the width
        // the text needs in the box's font.
        QRect label = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        EXPECT_GE(label.width(), box->fontMetrics().horizontalAdvance(box->text()));
    }
    EXPECT_LE(dialog.pushButton1->sizeHint().width(), dialog.pushButton1->width());
    EXPECT_LE(dialog.linkLabel->sizeHint().width(), dialog.linkLabel->width());
}

TEST_F(OptionsDialog, ContinueWithUnchangedBoxesKeepsTheOptions) {
    // Differs from the fixture's default, so the test passes only if the dialog loads the value
    // and stores it back unchanged.
    singleThreaded = true;
    EXPECT_FALSE(runDialog([](MainDialog &d) { QTest::keyClick(d.checkBox1, Qt::Key_Return); }));
    EXPECT_TRUE(placeComments);
    EXPECT_TRUE(singleThreaded);
    EXPECT_FALSE(verboseMessages);
}

TEST_F(OptionsDialog, AlternateRulesPickedOnPressStayAfterCancel) {
    askFileAnswer = "alternate/other.yar";
    // Emptied so that the path found at the end can only come from this pick.
    rulesPath[0] = 0;
    // Starts at a value no count can have, so a callback that never ran cannot pass for zero
    // calls.
    int callsOnPress = -1;
    EXPECT_TRUE(runDialog([&](MainDialog &d) {
        QTest::mousePress(d.pushButton1, Qt::LeftButton);
        // Read between press and release: the picker must open on the press itself, and the
        // release must not open it again.
        callsOnPress = askFileCalls;
        QTest::mouseRelease(d.pushButton1, Qt::LeftButton);
        QTest::keyClick(&d, Qt::Key_Escape);
    }));
    EXPECT_EQ(1, callsOnPress);
    EXPECT_EQ(1, askFileCalls);
    // Escape discards the check boxes' changes but not the picked path, which was written at once.
    EXPECT_EQ(u"alternate/other.yar", std::u16string(rulesPath));
}

TEST_F(OptionsDialog, CancelledFilePickerKeepsTheRulesPath) {
    std::u16string before = u"default.yar";
    before.copy(rulesPath, before.size());
    // copy() writes no terminator, so it is added by hand.
    rulesPath[before.size()] = 0;
    runDialog([](MainDialog &d) {
        // The fixture left askFileAnswer empty, so the picker returns null here and the path must
        // stay as it was.
        QTest::mouseClick(d.pushButton1, Qt::LeftButton);
        d.reject();
    });
    EXPECT_EQ(1, askFileCalls);
    EXPECT_EQ(before, std::u16string(rulesPath));
}

} // namespace
