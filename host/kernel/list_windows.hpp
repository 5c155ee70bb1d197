// The open list windows, one per chooser object id.
#pragma once

#include "sdk/choosers.hpp"

#include <memory>
#include <string>
#include <vector>

namespace host {

class Face;

struct ListWindow {
    chooser_multi_t *chooser; // owned by the window (deleted on close unless CH_KEEP)
    std::string id;           // empty: the chooser's own
    bool strict = false;      // see ListWindows::setStrict
    size_t count = 0;         // the rows the window shows, asked when it opened or was refreshed
};

class ListWindows {
public:
    explicit ListWindows(Face &face) : face_(face) {}

    // Strict: as the SDK describes it, a window asks its chooser for the row count only when it
    // opens and on refresh_chooser(), and a second choose() for an open window changes nothing in
    // it. Otherwise the count is asked again whenever the rows are read. For windows opened after.
    void setStrict(bool strict) { strict_ = strict; }
    bool strict() const { return strict_; }

    // choose(): opens a window for the chooser, which the host then owns.
    ssize_t choose(chooser_multi_t *chooser, const sizevec_t &deflt);
    // refresh_chooser(): the open window with that title asks its chooser for the count again.
    // False: no such window is open.
    bool refresh(const std::string &title);
    // Closes as a user would: closed(), then the object is deleted unless it keeps itself.
    void close(ListWindow &w);
    void closeAll();

    const std::vector<std::unique_ptr<ListWindow>> &open() const { return windows_; }
    ListWindow *lastOpened() const { return windows_.empty() ? nullptr : windows_.back().get(); }

    // The number of rows the window shows now.
    static size_t rowCount(const ListWindow &w) { return w.strict ? w.count : w.chooser->get_count(); }
    // The texts of row n, one per column.
    static std::vector<std::string> row(const chooser_multi_t &chooser, size_t n);

private:
    Face &face_;
    bool strict_ = false;
    std::vector<std::unique_ptr<ListWindow>> windows_; // in the order they opened
};

} // namespace host
