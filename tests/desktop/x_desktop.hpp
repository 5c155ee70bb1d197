// A desktop of its own for window tests: an X server (Xvfb, on a display number it picks itself)
// with a window manager (openbox), and what a person does and sees there, through xdotool and
// xprop. Everything started here ends when the Desktop is destroyed, and with the test program.
#pragma once

#include "tests/support/process.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

using WindowId = unsigned long; // an X window id, 0: none

// How much slower the host answers a key in a sanitizer build, where each allocation records its
// whole stack: waits for an answer that must come "at once" stretch by this much there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSanitizerSlowdown = 4;
#else
constexpr int kSanitizerSlowdown = 1;
#endif

using Child = testing_support::ChildProcess;

// A program of the desktop (X server, window manager, the host): a process group of its own,
// its standard output and error in files.
std::unique_ptr<Child> startChild(const std::vector<std::string> &args,
                                  const std::map<std::string, std::string> &env, const std::string &outPath,
                                  const std::string &errPath, int keepFd = -1);

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0; // the window's position on the screen and its size, frame aside
};

class Desktop {
public:
    // Starts Xvfb (screen 1600x1000) and openbox and waits until the window manager runs.
    // Throws std::runtime_error with the reason when either cannot start.
    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    const std::string &display() const { return display_; }
    // The environment for a program on this desktop: DISPLAY, the xcb platform, a settings
    // folder of its own.
    std::map<std::string, std::string> environment() const;
    // A scratch folder that lives as long as the desktop.
    const std::string &scratch() const { return scratch_; }

    // Runs an X tool (xdotool, xprop, ...) on this display; its standard output, or nothing
    // when it failed.
    std::optional<std::string> tool(const std::vector<std::string> &args) const;

    // --- what a person sees
    // Visible client windows of a process whose title matches the regular expression.
    std::vector<WindowId> windows(pid_t pid, const std::string &titleRegex = ".*") const;
    // Waits until such a window exists; 0 after timeoutMs.
    WindowId waitForWindow(pid_t pid, const std::string &titleRegex, int timeoutMs = 20000) const;
    std::string title(WindowId w) const;
    // One property as xprop prints it after "NAME" ("" when the window does not have it).
    std::string property(WindowId w, const std::string &name) const;
    // The client window this one is transient for (WM_TRANSIENT_FOR), 0 when none.
    WindowId transientFor(WindowId w) const;
    // The atoms of _NET_WM_STATE (such as "_NET_WM_STATE_MODAL") the window manager keeps.
    std::vector<std::string> netWmState(WindowId w) const;
    // The window manager's active window (_NET_ACTIVE_WINDOW).
    WindowId activeWindow() const;
    // The window manager's client windows, bottom to top (_NET_CLIENT_LIST_STACKING).
    std::vector<WindowId> stacking() const;
    // True when above is stacked higher than below.
    bool isAbove(WindowId above, WindowId below) const;
    Geometry geometry(WindowId w) const;

    // --- what a person does (real input through XTEST, to whatever has the focus)
    // Raises and focuses the window as a click on it would, and waits until it is active.
    bool activate(WindowId w) const;
    // Keys in xdotool's notation ("ctrl+y", "Return", "Escape").
    void key(const std::string &keys) const;
    void type(const std::string &text) const;
    // A click at x, y inside the window (relative to its client area); button 3 is the right one.
    void click(WindowId w, int x, int y, int button = 1) const;
    // The text on the clipboard (xclip), "" when it holds none.
    std::string clipboard() const;
    // Moves the window to x, y on the screen, as a drag of its title bar would.
    void move(WindowId w, int x, int y) const;
    // Gives the window this size, as a drag of its frame's corner would.
    void resize(WindowId w, int width, int height) const;
    // A click on the close button of the window's title bar (the window manager's frame).
    void clickCloseButton(WindowId w) const;

private:
    std::string scratch_;
    std::string display_;
    std::unique_ptr<Child> xserver_;
    std::unique_ptr<Child> windowManager_;
};

// Polls done() every 50 ms until it holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

} // namespace desktop
