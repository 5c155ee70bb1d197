/*
 * Turns keys pressed in the listing and in attached list windows, and the matching menu entries,
 * into a new list window or a jump. The event filter takes an address from the listing or from a
 * table row, and showReferencesTo does the rest for both. When there is nothing to list, say_ gets
 * a message and no window opens. docks_ leads from a watched table view back to its dock, so
 * attach must have run before X works in that window.
 */
#include "host/ui/reference_commands.hpp"

#include "host/kernel/display_names.hpp"
#include "host/ui/functions_chooser.hpp"
#include "host/ui/jump_target.hpp"
#include "host/ui/list_window_dock.hpp"
#include "host/ui/listing_navigation.hpp"
#include "host/ui/listing_view.hpp"
#include "host/ui/references_chooser.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>

namespace host {

ReferenceCommands::ReferenceCommands(Session &session, ListingView &listing, ListingNavigation &navigation,
                                     std::function<void(const QString &)> say, QObject *parent)
    : QObject(parent), session_(session), listing_(listing), navigation_(navigation), say_(std::move(say)) {
    // Keys of the view itself, not shortcuts: a shortcut would also take them from a dialog typed
    // into while the view keeps the focus of a window that is not active.
    listing_.installEventFilter(this);
}

// Returning true ends the key press here; returning false lets the watched widget handle it as
// usual.
bool ReferenceCommands::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Ctrl+X and the like pass through untouched. The keypad modifier is allowed because the
    // numeric pad's Enter carries it.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    if (watched == &listing_) {
        if (key->key() == Qt::Key_X) {
            if (std::optional<ea_t> ea = listing_.selectedAddress())
                showReferencesTo(*ea);
            // X is used up even when no address is selected, so the listing never handles it
            // itself.
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return followOperand();
        return false;
    }
    auto dock = docks_.find(watched);
    if (dock == docks_.end() || key->key() != Qt::Key_X)
        return false;
    if (std::optional<ea_t> ea = rowAddress(*dock->second))
        showReferencesTo(*ea);
    else
        say_(tr("The row's first column is no address"));
    return true;
}

void ReferenceCommands::addToMenu(QMenu &view) {
    QAction *functions = view.addAction(tr("&Functions"), this, &ReferenceCommands::showFunctions);
    functions->setShortcut(Qt::SHIFT | Qt::Key_F3);
    functions->setShortcutContext(Qt::ApplicationShortcut);
    // Their keys work where the focus is (the listing, a list window): the menu only names them,
    // as a shortcut of the menu's own would take the key from every dialog too.
    view.addAction(tr("Cross-references") + QStringLiteral("\tX"), this, [this] {
        if (std::optional<ea_t> ea = listing_.selectedAddress())
            showReferencesTo(*ea);
    });
    view.addAction(tr("Follow the operand") + QStringLiteral("\tEnter"), this,
                   &ReferenceCommands::followOperand);
}

void ReferenceCommands::attach(ListWindowDock &dock) {
    QTableView *view = dock.view();
    docks_[view] = &dock;
    view->installEventFilter(this);
    // Without this a later object at the same memory address could be taken for the old view and
    // lead to a dock that is gone.
    connect(view, &QObject::destroyed, this, [this, view] { docks_.erase(view); });
}

// Uses the first selected row only. The chooser's own address wins; the text of the first column
// is parsed only when get_ea gives BADADDR.
std::optional<ea_t> ReferenceCommands::rowAddress(const ListWindowDock &dock) const {
    sizevec_t rows = dock.selection();
    const chooser_multi_t *chooser = dock.window().chooser;
    // The row number comes from the dock's selection, so it is checked against the chooser's
    // present count before use.
    if (rows.empty() || !session_.isOpen() || !chooser || rows[0] >= chooser->get_count())
        return std::nullopt;
    ea_t ea = chooser->get_ea(rows[0]);
    if (ea != BADADDR)
        return ea;
    std::vector<std::string> columns = ListWindows::row(*chooser, rows[0]);
    if (columns.empty())
        return std::nullopt;
    QString why;
    return parseJumpTarget(session_.database(), QString::fromStdString(columns[0]), &why);
}

void ReferenceCommands::showReferencesTo(ea_t ea) {
    if (!session_.isOpen())
        return;
    const Database &db = session_.database();
    // The address itself, else the first byte of the item that holds it (references point there).
    std::vector<Reference> refs = session_.store().referencesTo(ea);
    // For an item starting at 0x1000, a request for 0x1002 with no references of its own is tried
    // again at 0x1000. Outside any segment there is no item to ask for, and ea stands for itself.
    ea_t head = db.segmentAt(ea) ? db.itemHead(ea) : ea;
    if (refs.empty() && head != ea) {
        refs = session_.store().referencesTo(head);
        // ea changes only when the head has references, so the window is titled after the head
        // while the message below still names the address asked for.
        if (!refs.empty())
            ea = head;
    }
    if (refs.empty()) {
        say_(tr("No references to %1").arg(QString::fromStdString(addressLabel(db, ea))));
        return;
    }
    session_.lists().choose(new ReferencesChooser(db, ea, std::move(refs)), sizevec_t());
}

void ReferenceCommands::showFunctions() {
    if (!session_.isOpen())
        return;
    if (session_.database().functions().empty()) {
        say_(tr("No functions (yet)"));
        return;
    }
    session_.lists().choose(new FunctionsChooser(session_.database()), sizevec_t());
}

// Goes by the chooser's type, not its title; a window whose chooser is null gives false.
bool ReferenceCommands::ownsWindow(const ListWindow &window) {
    return dynamic_cast<const ReferencesChooser *>(window.chooser) ||
           dynamic_cast<const FunctionsChooser *>(window.chooser);
}

bool ReferenceCommands::followOperand() {
    QModelIndex current = listing_.currentIndex();
    std::optional<ea_t> target =
        current.isValid() ? listing_.listing().targetOf(current.row()) : std::nullopt;
    // A jump that fails counts like a missing target, and the event filter then passes Enter on to
    // the listing.
    if (!target || !navigation_.jumpTo(*target))
        return false;
    listing_.setFocus();
    return true;
}

} // namespace host
