/*
 * Keeps the choosers that have a window open and passes each change on to the face. choose adds a
 * window or finds the open one with the same object id, refresh looks one up by title, and close
 * takes it out and ends its chooser. Windows are held by pointer, so a ListWindow reference stays
 * valid while others open or close.
 */
#include "host/kernel/list_windows.hpp"

#include "host/kernel/face.hpp"

#include <algorithm>

namespace host {

namespace {
// Empty for a chooser whose id is its own (length 0): no other window shares it.
std::string objectId(const chooser_multi_t &c) {
    size_t len = 0;
    const void *id = c.get_obj_id(&len);
    return id && len ? std::string(static_cast<const char *>(id), len) : std::string();
}
} // namespace

ssize_t ListWindows::choose(chooser_multi_t *chooser, const sizevec_t &) {
    if (!chooser)
        return chooser_base_t::NO_ATTR;
    std::string id = objectId(*chooser);
    for (auto &w : windows_) {
        if (!id.empty() && w->id == id) {
            if (!w->strict) {
                // The count comes from the chooser already in the window, not from the one just
                // passed in, which is released below.
                w->count = w->chooser->get_count();
                face_.listRefreshed(*w);
            }
            chooser->call_destructor();
            return chooser_base_t::ALREADY_EXISTS;
        }
    }
    windows_.push_back(std::make_unique<ListWindow>(ListWindow{chooser, id, strict_, chooser->get_count()}));
    face_.listOpened(*windows_.back());
    return 0;
}

bool ListWindows::refresh(const std::string &title) {
    for (auto &w : windows_) {
        if (w->chooser->title && title == w->chooser->title) {
            w->count = w->chooser->get_count();
            face_.listRowsChanged(*w);
            return true;
        }
    }
    return false;
}

void ListWindows::close(ListWindow &w) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto &p) { return p.get() == &w; });
    if (it == windows_.end())
        return;
    // Moved out first, so the window has left the list but is still alive while the face and the
    // chooser hear of the closing.
    std::unique_ptr<ListWindow> gone = std::move(*it);
    windows_.erase(it);
    face_.listClosing(*gone);
    chooser_multi_t *c = gone->chooser;
    c->closed();
    c->call_destructor();
}

void ListWindows::closeAll() {
    while (!windows_.empty())
        close(*windows_.front());
}

std::vector<std::string> ListWindows::row(const chooser_multi_t &chooser, size_t n) {
    qstrvec_t cols;
    // A negative column count is read as zero.
    cols.resize(size_t(std::max(chooser.columns, 0)));
    int icon = -1;
    chooser_item_attrs_t attrs;
    chooser.get_row(&cols, &icon, &attrs, n);
    std::vector<std::string> out;
    for (const qstring &c : cols)
        out.emplace_back(c.c_str(), c.size());
    return out;
}

} // namespace host
