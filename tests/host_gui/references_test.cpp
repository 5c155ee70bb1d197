// Following references as a person does: operands that read as names, labels above functions,
// X for the references to an item, Enter to follow an operand, the Functions window.
#include "host/kernel/display_names.hpp"
#include "host/ui/database_edits.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_navigation.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/position_label.hpp"
#include "host/ui/reference_commands.hpp"
#include "tests/host_gui/gui_driver.hpp"
#include "tests/support/paths.hpp"

#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace gui_testing;

namespace {

// 0x401000 call the mangled function; lea rax, [table]; ret; three nops (the end of sub_401000)
// 0x401010 the mangled function: ret; call 0x401000
const char *const kDescription = R"({"arch": "x86_64",
  "segments": [{"name": ".text", "class": "CODE", "type": "SEG_CODE", "start": "0x401000", "end": "0x401020",
                "bytes": "e8 0b 00 00 00 48 8d 05 f4 0f 00 00 c3 90 90 90 c3 e8 ea ff ff ff"},
               {"name": ".data", "class": "DATA", "type": "SEG_DATA", "start": "0x402000", "end": "0x402010"}],
  "names": [{"ea": "0x401010", "name": "_ZN4llvm14DomTreeBuilder9CalculateEv"},
            {"ea": "0x402000", "name": "table"}]})";

// The readable form of the mangled name in the description. Operands, labels, list rows and window
// titles are expected to show this one, while the mangled form stays in tooltips.
constexpr const char *kDemangled = "llvm::DomTreeBuilder::Calculate()";

// Sets only the input path; the other options keep their defaults.
host::OpenOptions describedOptions() {
    std::string dir = testing_support::makeTempDir();
    host::OpenOptions options;
    options.input = testing_support::writeFile(dir + "/refs.json", kDescription);
    return options;
}

// An invalid value turns into an empty string here. A test that must tell "no value" from "empty
// text" has to ask the model itself and use isValid().
QString cell(const QAbstractItemModel &model, int row, int column, int role = Qt::DisplayRole) {
    return model.data(model.index(row, column), role).toString();
}

// The listing row of ea itself (below its label, if any).
int rowAt(host::MainWindow &window, ea_t ea) {
    return window.listing().listing().rowOf(ea);
}

QString itemText(host::MainWindow &window, ea_t ea, int role = Qt::DisplayRole) {
    return cell(window.listing().listing(), rowAt(window, ea), host::ListingModel::ItemColumn, role);
}

// Compares the whole title and returns the first match, or null when there is none, so callers
// assert on the result before they use it. Titles hold the name of the address as it was shown
// when the list was opened.
host::ListWindowDock *listNamed(host::MainWindow &window, const QString &title) {
    for (host::ListWindowDock *dock : window.listWindows())
        if (dock->windowTitle() == title)
            return dock;
    return nullptr;
}

// The keys act on the current row, so the row is made current before the key is sent.
void pressOnRow(QTableView &view, int row, Qt::Key key) {
    view.setFocus();
    view.setCurrentIndex(view.model()->index(row, 0));
    QTest::keyClick(&view, key);
}

TEST(References, OperandsLabelsAndFunctionEndsReadAsNames) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    host::ListingModel &listing = window->listing().listing();
    // The mnemonic is padded to eight columns, hence four blanks after "call". The sample test
    // below cuts operands out at that width.
    EXPECT_EQ(itemText(*window, 0x401000), QString("call    ") + kDemangled);
    EXPECT_TRUE(
        itemText(*window, 0x401000, Qt::ToolTipRole).contains("_ZN4llvm14DomTreeBuilder9CalculateEv"));
    EXPECT_EQ(itemText(*window, 0x401005), "lea     rax, [table]");
    EXPECT_EQ(itemText(*window, 0x401011), "call    sub_401000");

    // 0x401000 has no name in the description, so its label is made from the address and there is
    // no mangled form to show in a tooltip.
    const struct {
        ea_t ea;
        QString label;
        QString tooltip;
    } labels[] = {{0x401000, "sub_401000:", ""},
                  {0x401010, QString(kDemangled) + ':', "_ZN4llvm14DomTreeBuilder9CalculateEv"}};
    for (const auto &expected : labels) {
        SCOPED_TRACE(expected.ea);
        // rowOf gives the row of the item itself, and the label is the row just above it. This
        // holds only for addresses that have a label.
        int label = rowAt(*window, expected.ea) - 1;
        EXPECT_EQ(cell(listing, label, host::ListingModel::ItemColumn), expected.label);
        // The comment column of a label row gives the same text under this role, which lets a long
        // label be drawn across both columns.
        EXPECT_EQ(cell(listing, label, host::ListingModel::CommentColumn, host::ListingModel::LabelTextRole),
                  expected.label)
            << "the label may run over the comment column";
        EXPECT_EQ(cell(listing, label, host::ListingModel::ItemColumn, Qt::ToolTipRole), expected.tooltip);
    }
    auto comment = [&](ea_t ea) {
        return cell(listing, rowAt(*window, ea), host::ListingModel::CommentColumn);
    };
    // The first function runs from 0x401000 up to 0x401010, so its last item is the nop at
    // 0x40100F. The end is marked there and not at the ret at 0x40100C, which the check further
    // down expects to have no comment.
    EXPECT_EQ(comment(0x40100F), "; end of sub_401000");
    // Asks the model directly, because cell() would turn a missing value into text.
    EXPECT_FALSE(listing
                     .data(listing.index(rowAt(*window, 0x40100F), host::ListingModel::CommentColumn),
                           host::ListingModel::LabelTextRole)
                     .isValid())
        << "only a label row runs over its columns";
    EXPECT_EQ(comment(0x40100C), "");
    // This call is the last item of the second function, so it carries the end mark although no
    // ret follows it.
    EXPECT_EQ(comment(0x401011), QString("; end of ") + kDemangled);
}

TEST(References, XListsTheReferencesAndEnterJumpsToOne) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    host::ListingView &view = window->listing();
    // Goes through the navigation, so the X below acts on this address.
    ASSERT_TRUE(window->navigation().jumpTo(0x402000));
    QTest::keyClick(&view, Qt::Key_X);
    host::ListWindowDock *dock = listNamed(*window, "xrefs to table");
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->rows().rowCount(), 1);
    EXPECT_EQ(cell(dock->rows(), 0, 0), ".text:00401005");
    // The place is given as the function and the distance into it: 0x401005 - 0x401000 = 0x5.
    EXPECT_EQ(cell(dock->rows(), 0, 1), "sub_401000+0x5");
    EXPECT_EQ(cell(dock->rows(), 0, 2), "lea     rax, [table]");

    // Enter in the list moves the listing and also hands it the focus, so the Esc below can go to
    // the listing.
    pressOnRow(*dock->view(), 0, Qt::Key_Return);
    EXPECT_EQ(view.selectedAddress(), ea_t(0x401005));
    EXPECT_TRUE(view.hasFocus());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(view.selectedAddress(), ea_t(0x402000)) << "the jump is in the history";

    // A second X on the same address raises the same window; one on a function names it demangled.
    QTest::keyClick(&view, Qt::Key_X);
    // Still one window: the second X found the list already open for this address.
    EXPECT_EQ(window->listWindows().size(), 1u);
    ASSERT_TRUE(window->navigation().jumpTo(0x401010));
    QTest::keyClick(&view, Qt::Key_X);
    dock = listNamed(*window, QString("xrefs to ") + kDemangled);
    ASSERT_NE(dock, nullptr);
    // The only call of this function is the first instruction of the other one.
    EXPECT_EQ(cell(dock->rows(), 0, 0), ".text:00401000");

    // Nothing refers to the ret at 0x40100C. The window count stays at two, and the status bar
    // says why nothing opened.
    ASSERT_TRUE(window->navigation().jumpTo(0x40100C));
    QTest::keyClick(&view, Qt::Key_X);
    EXPECT_EQ(window->listWindows().size(), 2u) << "no window for an address nothing refers to";
    EXPECT_EQ(window->statusBar()->currentMessage(), "No references to .text:0040100C");
}

TEST(References, EnterFollowsTheOperandAndEscComesBack) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    host::ListingView &view = window->listing();
    // One case for each kind of operand here: a call forward, the address of data, and a call back
    // to the first function.
    const std::pair<ea_t, ea_t> follows[] = {
        {0x401000, 0x401010}, {0x401005, 0x402000}, {0x401011, 0x401000}};
    for (auto [from, to] : follows) {
        SCOPED_TRACE(from);
        ASSERT_TRUE(window->navigation().jumpTo(from));
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(view.selectedAddress(), to);
        // Following an operand is recorded like any other jump, so one Esc is enough to return.
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_EQ(view.selectedAddress(), from);
    }
    ASSERT_TRUE(window->navigation().jumpTo(0x40100C)); // ret: nothing to follow
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(view.selectedAddress(), ea_t(0x40100C));
}

TEST(References, TheFunctionsWindowListsThemAndXWorksOnItsRows) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    window->references().showFunctions();
    host::ListWindowDock *dock = listNamed(*window, "Functions");
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->rows().rowCount(), 2);
    // Name, start and length, the length in eight hexadecimal digits. The first function is
    // 0x401010 - 0x401000 = 0x10 bytes long. The second has a ret of one byte and a call of five,
    // which makes 6.
    const QStringList rows[] = {{"sub_401000", ".text:00401000", "00000010"},
                                {kDemangled, ".text:00401010", "00000006"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(cell(dock->rows(), row, column), rows[row][column]) << row << "," << column;
    // From here on the rows stand in the other order: the function of 6 bytes comes first and
    // sub_401000 moves to row 1, which the key press below relies on.
    dock->rows().sort(2, Qt::AscendingOrder);
    EXPECT_EQ(cell(dock->rows(), 0, 0), kDemangled) << "lengths sort by value";

    pressOnRow(*dock->view(), 1, Qt::Key_X); // sub_401000, called from the other function
    host::ListWindowDock *refs = listNamed(*window, "xrefs to sub_401000");
    ASSERT_NE(refs, nullptr);
    // The call stands one byte into the second function, just after its ret: 0x401011 - 0x401010 =
    // 0x1.
    EXPECT_EQ(cell(refs->rows(), 0, 1), QString(kDemangled) + "+0x1");
}

TEST(References, ANameGivenShowsInOperandsFunctionsAndReferencesAndUndoTakesItBack) {
    auto window = newWindow();
    openAndAnalyse(*window, describedOptions());
    window->references().showFunctions();
    host::ListWindowDock *functions = listNamed(*window, "Functions");
    ASSERT_NE(functions, nullptr);
    // The result tests false when the edit went through, and undo() below follows the same rule.
    ASSERT_FALSE(window->edits().apply(host::DatabaseEdits::What::Name, 0x401000, "decrypt"));
    EXPECT_EQ(itemText(*window, 0x401011), "call    decrypt");
    // The window was opened before the rename and is read through the same pointer, so this shows
    // that an open list is brought up to date in place.
    EXPECT_EQ(cell(functions->rows(), 0, 0), "decrypt");
    // Opened after the rename, so the title already carries the new name.
    window->references().showReferencesTo(0x401000);
    host::ListWindowDock *refs = listNamed(*window, "xrefs to decrypt");
    ASSERT_NE(refs, nullptr);
    EXPECT_EQ(cell(refs->rows(), 0, 1), QString(kDemangled) + "+0x1");
    ASSERT_FALSE(window->edits().undo());
    // One undo must reach both places, the operand in the listing and the row of the Functions
    // window that is still open.
    EXPECT_EQ(itemText(*window, 0x401011), "call    sub_401000");
    EXPECT_EQ(cell(functions->rows(), 0, 0), "sub_401000");
}

TEST(References, AThousandCharacterNameNeitherHidesTheInstructionNorWidensTheWindow) {
    std::string name(3000, 'n');
    std::string dir = testing_support::makeTempDir();
    host::OpenOptions options;
    // The name is pasted into the JSON without escaping. That works because it holds nothing but
    // the letter n.
    options.input = testing_support::writeFile(
        dir + "/long.json", R"({"arch": "x86_64", "segments": [{"name": ".text", "class": "CODE", "type": 2,
            "start": "0x1000", "end": "0x1004", "bytes": "90 90 90 c3"}], "names": [{"ea": "0x1000", "name": ")" +
                                name + R"("}]})");
    auto window = newWindow();
    openAndAnalyse(*window, options);
    ASSERT_TRUE(window->navigation().jumpTo(0x1002));
    // rowOf must still lead to the instruction and not to the label row above it, however long the
    // label is.
    EXPECT_EQ(itemText(*window, 0x1000), "nop") << "the name has a row of its own";
    auto *position = window->statusBar()->findChild<host::PositionLabel *>();
    ASSERT_NE(position, nullptr);
    // The whole text stays available from fullText(), while text(), which the label shows, is kept
    // to 100 characters. The offset is 0x1002 - 0x1000 = 0x2.
    EXPECT_EQ(position->fullText(), QString::fromStdString(".text:00001002  " + name + "+0x2"));
    EXPECT_LE(position->text().size(), 100);
    // A label asks for the width of its text, and the window's minimum width grows with it. An
    // unshortened name would make the window impossible to narrow.
    EXPECT_LT(window->minimumSizeHint().width(), 1600);
}

TEST(References, TheSampleOpensAtItsEntryAndShowsImportsAndUses) {
    auto window = newWindow();
    openAndAnalyse(*window, sampleOptions(testing_support::makeTempDir()));
    const host::Database &db = window->session().database();
    host::ListingView &view = window->listing();
    std::optional<ea_t> start = db.addressOfName("_start");
    ASSERT_TRUE(start);
    EXPECT_EQ(view.selectedAddress(), *start) << "the entry point";
    // The address need not be the start of an item: two bytes past _start is given as the name
    // plus the distance.
    EXPECT_EQ(host::PositionLabel::textFor(&db, *start + 2),
              QString::fromStdString(host::segmentAddress(db, *start + 2)) + "  _start+0x2");

    std::optional<ea_t> sbox = db.addressOfName("aes_sbox"), main = db.addressOfName("main");
    // Both addresses are dereferenced below, so the test stops here if the sample lacks either
    // name.
    ASSERT_TRUE(sbox && main);
    ASSERT_TRUE(window->navigation().jumpTo(*sbox));
    QTest::keyClick(&view, Qt::Key_X);
    host::ListWindowDock *dock = listNamed(*window, "xrefs to aes_sbox");
    ASSERT_NE(dock, nullptr);
    ASSERT_GE(dock->rows().rowCount(), 1);
    // Only the start of the place and the end of the instruction are compared, since the exact
    // offset and register depend on how the sample was built.
    EXPECT_TRUE(cell(dock->rows(), 0, 1).startsWith("main+0x")) << cell(dock->rows(), 0, 1).toStdString();
    EXPECT_TRUE(cell(dock->rows(), 0, 2).endsWith("[aes_sbox]")) << cell(dock->rows(), 0, 2).toStdString();

    // Calls through the PLT name the import.
    QStringList calls;
    const host::Function *f = db.functionAt(*main);
    ASSERT_NE(f, nullptr);
    // Steps from item to item, as instructions differ in length. For each call the first eight
    // columns are cut off, so "call    strlen" leaves "strlen", and contains() then compares whole
    // operands.
    for (ea_t ea = f->start; ea < f->end; ea = db.itemEnd(ea))
        if (itemText(*window, ea).startsWith("call"))
            calls << itemText(*window, ea).mid(8);
    EXPECT_TRUE(calls.contains("strlen")) << calls.join(", ").toStdString();
    EXPECT_TRUE(calls.contains("printf")) << calls.join(", ").toStdString();
    host::ListingModel &listing = view.listing();
    // The end of a function is the address after its last byte. f->end - 1 is therefore inside the
    // last item, and itemHead finds where that item starts, which is the row with the end mark.
    EXPECT_EQ(cell(listing, rowAt(*window, db.itemHead(f->end - 1)), host::ListingModel::CommentColumn),
              "; end of main");
}

} // namespace
