// The output window, list windows, file dialogs, icons and views, through the session's face.
#include "host/kernel/session.hpp"
#include "sdk/sdk.hpp"

#include <cstdarg>
#include <cstdio>
#include <vector>

using host::Session;

namespace {

std::string format(const char *fmt, va_list va) {
    va_list again;
    va_copy(again, va);
    int n = std::vsnprintf(nullptr, 0, fmt, va);
    std::string text(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, again);
    va_end(again);
    return text;
}

} // namespace

int vmsg(const char *fmt, va_list va) {
    std::string text = format(fmt, va);
    if (Session *s = Session::current())
        s->face().output(text.data(), text.size());
    return int(text.size());
}

int msg(const char *fmt, ...) {
    va_list va;
    va_start(va, fmt);
    int n = vmsg(fmt, va);
    va_end(va);
    return n;
}

char *ask_file(bool for_saving, const char *defval, const char *fmt, ...) {
    static std::vector<char> answer; // valid until the next call, as promised
    Session *s = Session::current();
    if (!s)
        return nullptr;
    va_list va;
    va_start(va, fmt);
    std::string prompt = format(fmt, va);
    va_end(va);
    std::optional<std::string> path = s->face().askFile(for_saving, defval ? defval : "", prompt);
    s->trace("ask_file -> " + (path ? *path : std::string("cancel")));
    if (!path)
        return nullptr;
    answer.assign(path->begin(), path->end());
    answer.push_back('\0');
    return answer.data();
}

int load_custom_icon(const void *ptr, unsigned int len, const char *format) {
    Session *s = Session::current();
    int id = s ? s->icons().load(ptr, len, format) : 0;
    if (s)
        s->trace("load_custom_icon -> " + std::to_string(id));
    return id;
}

void free_custom_icon(int icon_id) {
    if (Session *s = Session::current()) {
        s->trace("free_custom_icon " + std::to_string(icon_id));
        s->icons().free(icon_id);
    }
}

ssize_t choose(chooser_multi_t *chooser, const sizevec_t &deflt) {
    Session *s = Session::current();
    if (!s) {
        delete chooser;
        return chooser_base_t::NO_ATTR;
    }
    std::string title = chooser && chooser->title ? chooser->title : "";
    ssize_t result = s->lists().choose(chooser, deflt);
    s->trace("choose \"" + title + "\" -> " + std::to_string(result));
    return result;
}

bool jumpto(ea_t ea, int, int) {
    Session *s = Session::current();
    if (!s)
        return false;
    s->trace("jumpto " + host::hexAddress(ea));
    if (!s->isOpen() || !s->database().segmentAt(ea))
        return false;
    s->screenEa = s->database().itemHead(ea);
    s->face().viewMoved(s->screenEa);
    return true;
}

ea_t get_screen_ea() {
    Session *s = Session::current();
    return s ? s->screenEa : BADADDR;
}

void refresh_idaview_anyway() {
    if (Session *s = Session::current()) {
        s->trace("refresh");
        s->face().refreshViews();
    }
}
