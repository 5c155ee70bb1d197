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
};

class ListWindows {
public:
    explicit ListWindows(Face &face) : face_(face) {}

    // choose(): opens a window for the chooser, which the host then owns.
    ssize_t choose(chooser_multi_t *chooser, const sizevec_t &deflt);
    // Closes as a user would: closed(), then the object is deleted unless it keeps itself.
    void close(ListWindow &w);
    void closeAll();

    const std::vector<std::unique_ptr<ListWindow>> &open() const { return windows_; }
    ListWindow *lastOpened() const { return windows_.empty() ? nullptr : windows_.back().get(); }

    // The texts of row n, one per column.
    static std::vector<std::string> row(const chooser_multi_t &chooser, size_t n);

private:
    Face &face_;
    std::vector<std::unique_ptr<ListWindow>> windows_; // in the order they opened
};

} // namespace host
