// The output window, list windows, file dialogs, icons and views, through the session's face:
// the services behind callui.
#include "host/kernel/session.hpp"
#include "sdk/sdk.hpp"

#include <cstdarg>
#include <cstdio>
#include <type_traits>
#include <vector>

using host::Session;

namespace {

// A va_list passed through "..." arrives as what it decays to.
using va_arg_list = std::decay_t<va_list>;

// Formats twice: once to measure, once to write. The first pass uses up va, so the second needs
// its own copy. A format that fails gives an empty string.
std::string format(const char *fmt, va_list va) {
    va_list again;
    va_copy(again, va);
    int n = std::vsnprintf(nullptr, 0, fmt, va);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    // The size passed includes the terminator, which lands on the zero that std::string already
    // keeps after its last character.
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

// The length is returned even when there is no session to show the text.
int output(const char *fmt, va_list va) {
    std::string text = format(fmt, va);
    if (Session *s = Session::current())
        s->face().output(text.data(), text.size());
    return int(text.size());
}

char *askFile(bool for_saving, const char *defval, const char *fmt, va_list va) {
    static std::vector<char> answer; // valid until the next call, as promised
    Session *s = Session::current();
    if (!s)
        return nullptr;
    std::string prompt = format(fmt, va);
    std::optional<std::string> path = s->face().askFile(for_saving, defval ? defval : "", prompt);
    // Traced before the test for a cancel, so both outcomes leave a line.
    s->trace("ask_file -> " + (path ? *path : std::string("cancel")));
    if (!path)
        return nullptr;
    answer.assign(path->begin(), path->end());
    answer.push_back('\0');
    return answer.data();
}

// Without a session no icon is loaded and the id is 0.
int loadIcon(const void *ptr, unsigned int len, const char *format) {
    Session *s = Session::current();
    int id = s ? s->icons().load(ptr, len, format) : 0;
    if (s)
        s->trace("load_custom_icon -> " + std::to_string(id));
    return id;
}

void freeIcon(int icon_id) {
    if (Session *s = Session::current()) {
        s->trace("free_custom_icon " + std::to_string(icon_id));
        s->icons().free(icon_id);
    }
}

// Only generic choosers with a multiple selection have windows here.
ssize_t openChooser(chooser_base_t *chooser, const void *def_item) {
    Session *s = Session::current();
    if (!chooser)
        return chooser_base_t::NO_ATTR;
    // The chooser belongs to this function once passed in, so one that gets no window is destroyed
    // here and the caller must not use it again.
    if (!s || !chooser->is_multi()) {
        chooser->call_destructor();
        return chooser_base_t::NO_ATTR;
    }
    auto *multi = static_cast<chooser_multi_t *>(chooser);
    sizevec_t selection;
    // The chooser itself translates the caller's default item into the rows selected at first;
    // without one the selection starts empty.
    if (def_item)
        multi->get_item_index(&selection, def_item);
    // Copied before the window opens, so the trace line afterwards does not depend on the chooser
    // outliving choose().
    std::string title = chooser->title ? chooser->title : "";
    ssize_t result = s->lists().choose(multi, selection);
    s->trace("choose \"" + title + "\" -> " + std::to_string(result));
    return result;
}

bool refreshChooser(const char *title) {
    Session *s = Session::current();
    if (!s || !title)
        return false;
    bool refreshed = s->lists().refresh(title);
    s->trace("refresh_chooser \"" + std::string(title) + "\" -> " + (refreshed ? "1" : "0"));
    return refreshed;
}

// The request is traced before it is checked, so a refused jump shows in the trace too. An address
// outside the segments leaves the view where it was.
bool jumpTo(ea_t ea) {
    Session *s = Session::current();
    if (!s)
        return false;
    s->trace("jumpto " + host::hexAddress(ea));
    if (!s->isOpen() || !s->database().segmentAt(ea))
        return false;
    // The view lands on the start of an item: with an item covering 0x1000 to 0x1003, a jump to
    // 0x1002 sets 0x1000. It is set before viewMoved, so whatever runs from there reads the new
    // address.
    s->screenEa = s->database().itemHead(ea);
    s->face().viewMoved(s->screenEa);
    return true;
}

void refreshViews() {
    if (Session *s = Session::current()) {
        s->trace("refresh");
        s->face().refreshViews();
    }
}

// Enter on a chooser that leaves it to the host: the view goes to the first selected row.
chooser_base_t::cbres_t defaultEnter(const chooser_base_t *chooser, const sizevec_t *sel) {
    if (chooser && sel && !sel->empty()) {
        ea_t ea = chooser->get_ea((*sel)[0]);
        // The jump's result is dropped: whether or not the view moved, the list itself has not
        // changed.
        if (ea != BADADDR)
            jumpTo(ea);
    }
    return chooser_base_t::NOTHING_CHANGED;
}

// Each case is the argument layout of one service. The arguments carry no types, so they must be
// read in the order and with the promoted types the caller passed; a wrong read also spoils those
// after it.
callui_t dispatch(ui_notification_t what, va_list args) {
    callui_t result;
    // Set first so that services without an answer of their own return 0.
    result.ssize = 0;
    switch (what) {
    case ui_msg: {
        // Read in a statement of its own: the order in which a call's arguments are evaluated is
        // not fixed, so two va_arg in the call to output could take each other's value.
        const char *fmt = va_arg(args, const char *);
        result.i = output(fmt, va_arg(args, va_arg_list));
        break;
    }
    case ui_ask_file: {
        // A bool passed through "..." arrives as an int, and reading it as bool would be
        // undefined.
        bool for_saving = va_arg(args, int) != 0;
        const char *defval = va_arg(args, const char *);
        const char *fmt = va_arg(args, const char *);
        result.cptr = askFile(for_saving, defval, fmt, va_arg(args, va_arg_list));
        break;
    }
    case ui_load_custom_icon: {
        const void *ptr = va_arg(args, const void *);
        unsigned int len = va_arg(args, unsigned int);
        result.i = loadIcon(ptr, len, va_arg(args, const char *));
        break;
    }
    case ui_free_custom_icon:
        freeIcon(va_arg(args, int));
        break;
    case ui_choose: {
        // The kind of chooser comes first and decides whether the remaining arguments are read at
        // all.
        if (va_arg(args, int) != chtype_generic) {
            result.ssize = chooser_base_t::NO_ATTR;
            break;
        }
        auto *chooser = va_arg(args, chooser_base_t *);
        result.ssize = openChooser(chooser, va_arg(args, const void *));
        break;
    }
    case ui_refresh_chooser:
        result.cnd = refreshChooser(va_arg(args, const char *));
        break;
    case ui_jumpto: {
        ea_t ea = va_arg(args, ea_t);
        // Read in turn and discarded.
        va_arg(args, int); // the operand and the flags change nothing in this host's views
        va_arg(args, int);
        result.cnd = jumpTo(ea);
        break;
    }
    case ui_screenea: {
        // This answer goes through the caller's pointer, not through result; without a session it
        // is BADADDR.
        Session *s = Session::current();
        *va_arg(args, ea_t *) = s ? s->screenEa : BADADDR;
        break;
    }
    case ui_refresh:
        refreshViews();
        break;
    case ui_chooser_default_enter: {
        auto *chooser = va_arg(args, const chooser_base_t *);
        result.i = defaultEnter(chooser, va_arg(args, const sizevec_t *));
        break;
    }
    default:
        break; // a service this host does not offer answers 0
    }
    return result;
}

callui_t kernelCallui(ui_notification_t what, ...) {
    va_list args;
    va_start(args, what);
    // The result is held in a variable because va_end has to run before the return.
    callui_t result = dispatch(what, args);
    va_end(args);
    return result;
}

} // namespace

// Initialised with a function's address, a constant, so the pointer is set before any constructor
// of a global object runs and could call it.
callui_t (*callui)(ui_notification_t what, ...) = kernelCallui;
