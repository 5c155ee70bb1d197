// The window front end's face: the kernel's user-interface calls, passed to the main window.
#pragma once

#include "host/kernel/face.hpp"

namespace host {

// Implements the Face interface on top of one MainWindow, which is declared in advance so that
// users of this header need not include the window's own.
class MainWindow;

class GuiFace : public Face {
public:
    explicit GuiFace(MainWindow &window) : window_(window) {}

    void output(const char *text, size_t size) override;
    void notice(const std::string &line) override;
    void progress(const AnalysisProgress &progress) override;
    std::optional<std::string> askFile(bool forSaving, const std::string &filter,
                                       const std::string &prompt) override;
    void listOpened(ListWindow &w) override;
    void listRefreshed(ListWindow &w) override;
    void listRowsChanged(ListWindow &w) override;
    void listClosing(ListWindow &w) override;
    void viewMoved(ea_t ea) override;
    void refreshViews() override;

private:
    // Not owned: the window has to live at least as long as this object.
    MainWindow &window_;
};

} // namespace host
