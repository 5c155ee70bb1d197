/*
 * Gives a test its own X display and drives it from outside. The constructor starts Xvfb, reads
 * the display number from a pipe, then starts openbox there and waits until it manages the
 * display. The other methods mostly run command-line tools such as xdotool and xprop through
 * tool(), with DISPLAY set to that server, and parse what they print. A query whose tool fails
 * gives an empty or zero result and the input methods report nothing, so callers confirm an effect
 * by polling with waitFor().
 */
#include "tests/desktop/x_desktop.hpp"

#include "tests/support/paths.hpp"
#include "tests/support/process.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace desktop {

namespace {

constexpr int kToolSeconds = 20;
constexpr int kStartMs = 20000;

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
                   .count());
}

// Reads "N\n" that Xvfb writes on -displayfd once it listens.
std::string readDisplayNumber(int fd) {
    std::string text;
    auto start = std::chrono::steady_clock::now();
    while (text.find('\n') == std::string::npos) {
        // One deadline spans all the reads: each poll gets only the time that is left, so a number
        // arriving in pieces cannot stretch the wait beyond kStartMs.
        int left = kStartMs - elapsedMs(start);
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            throw std::runtime_error("Xvfb did not report a display number");
        char buf[32];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            throw std::runtime_error("Xvfb ended before it reported a display number");
        text.append(buf, size_t(n));
    }
    return text.substr(0, text.find('\n'));
}

// The window ids in xprop's "...: window id # 0x1, 0x2" (or "= 0x1, 0x2") form.
std::vector<WindowId> windowIdsIn(const std::string &text) {
    std::vector<WindowId> ids;
    static const std::regex hex("0x[0-9a-fA-F]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), hex); it != std::sregex_iterator(); ++it)
        ids.push_back(std::stoul(it->str(), nullptr, 16));
    return ids;
}

} // namespace

bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    // The condition comes before the clock, so it is tried at least once even with a timeout of 0.
    // Time is checked only between tries, so a slow condition can run past the limit by its own
    // duration.
    while (!done()) {
        if (elapsedMs(start) >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::unique_ptr<Child> startChild(const std::vector<std::string> &args,
                                  const std::map<std::string, std::string> &env, const std::string &outPath,
                                  const std::string &errPath, int keepFd) {
    testing_support::ChildOptions options;
    options.env = env;
    options.out = testing_support::ChildOutput::file(outPath);
    options.err = testing_support::ChildOutput::file(errPath);
    options.ownGroup = true;
    options.keepFd = keepFd;
    return std::make_unique<Child>(args, options);
}

Desktop::Desktop() : scratch_(testing_support::makeTempDir()) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    xserver_ = startChild(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                                 "1600x1000x24", "-nolisten", "tcp", "-noreset"},
        std::map<std::string, std::string>{}, scratch_ + "/xvfb.out", scratch_ + "/xvfb.err", pipeFds[1]);
    // The parent's copy of the write end has to be closed before reading. While it is open, an
    // Xvfb that dies gives no end of file, and readDisplayNumber() would wait out its whole time
    // limit.
    close(pipeFds[1]);
    try {
        display_ = ":" + readDisplayNumber(pipeFds[0]);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed by hand; members already built, such as xserver_, are destroyed by the language.
        close(pipeFds[0]);
        throw;
    }
    close(pipeFds[0]);

    std::map<std::string, std::string> env = environment();
    windowManager_ = startChild(std::vector<std::string>{"openbox", "--sm-disable"}, env,
                                scratch_ + "/openbox.out", scratch_ + "/openbox.err");
    // A window manager that follows the EWMH standard sets this property on the root window once
    // it is in charge. Activation and stacking queries depend on it, so the constructor does not
    // return earlier.
    bool managed =
        waitFor([&] { return windowManager_->running() && !property(0, "_NET_SUPPORTING_WM_CHECK").empty(); },
                kStartMs);
    if (!managed)
        throw std::runtime_error("openbox did not start on " + display_ + ": " +
                                 testing_support::readFile(scratch_ + "/openbox.err"));
}

Desktop::~Desktop() {
    // The window manager is a client of the X server, so it is ended first, while its display
    // still exists.
    windowManager_.reset();
    xserver_.reset();
}

std::map<std::string, std::string> Desktop::environment() const {
    std::string runtime = scratch_ + "/runtime";
    // The result is ignored because a repeated call finds the folder already there. The mode 0700
    // is what the XDG standard demands of a runtime folder.
    mkdir(runtime.c_str(), 0700);
    return {
        {"DISPLAY", display_},        {"QT_QPA_PLATFORM", "xcb"}, {"XDG_CONFIG_HOME", scratch_ + "/config"},
        {"XDG_RUNTIME_DIR", runtime}, {"NO_AT_BRIDGE", "1"},      {"QT_ACCESSIBILITY", "0"}};
}

std::optional<std::string> Desktop::tool(const std::vector<std::string> &args) const {
    testing_support::ProcessResult r =
        testing_support::runProcess(args, {{"DISPLAY", display_}}, kToolSeconds);
    // xdotool search also exits with a failure when nothing matches, so for callers an empty
    // optional can mean "none found" as well as a tool that went wrong.
    if (r.exitCode != 0)
        return std::nullopt;
    return r.out;
}

std::vector<WindowId> Desktop::windows(pid_t pid, const std::string &titleRegex) const {
    // With --all a window must match both the process and the title; by default xdotool accepts a
    // match on either.
    std::optional<std::string> found = tool(
        {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", titleRegex});
    std::vector<WindowId> ids;
    if (found)
        for (const std::string &line : testing_support::splitLines(*found))
            if (!line.empty())
                ids.push_back(std::stoul(line));
    return ids;
}

WindowId Desktop::waitForWindow(pid_t pid, const std::string &titleRegex, int timeoutMs) const {
    WindowId found = 0;
    waitFor(
        [&] {
            std::vector<WindowId> ids = windows(pid, titleRegex);
            found = ids.empty() ? 0 : ids.front();
            return found != 0;
        },
        timeoutMs);
    return found;
}

std::string Desktop::title(WindowId w) const {
    std::optional<std::string> name = tool({"xdotool", "getwindowname", std::to_string(w)});
    std::string text = name.value_or("");
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Returns what xprop prints after the property's name, type included, such as "(WINDOW): window id
// # 0x1"; callers pick out the parts they need. A window id of 0 asks the root window.
std::string Desktop::property(WindowId w, const std::string &name) const {
    std::vector<std::string> args{"xprop"};
    if (w)
        args.insert(args.end(), {"-id", std::to_string(w)});
    else
        args.push_back("-root");
    args.push_back(name);
    std::string text = tool(args).value_or("");
    // xprop can exit with success for a property that is not set and say so in its text, so the
    // exit code alone is not enough.
    if (text.compare(0, name.size(), name) != 0 || text.find("not found") != std::string::npos ||
        text.find("no such atom") != std::string::npos)
        return "";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(name.size());
}

WindowId Desktop::transientFor(WindowId w) const {
    std::vector<WindowId> ids = windowIdsIn(property(w, "WM_TRANSIENT_FOR"));
    return ids.empty() ? 0 : ids.front();
}

std::vector<std::string> Desktop::netWmState(WindowId w) const {
    std::string text = property(w, "_NET_WM_STATE");
    std::vector<std::string> atoms;
    static const std::regex atom("_NET_WM_STATE_[A-Z_]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), atom); it != std::sregex_iterator(); ++it)
        atoms.push_back(it->str());
    return atoms;
}

WindowId Desktop::activeWindow() const {
    std::vector<WindowId> ids = windowIdsIn(property(0, "_NET_ACTIVE_WINDOW"));
    return ids.empty() ? 0 : ids.front();
}

std::vector<WindowId> Desktop::stacking() const {
    return windowIdsIn(property(0, "_NET_CLIENT_LIST_STACKING"));
}

bool Desktop::isAbove(WindowId above, WindowId below) const {
    std::vector<WindowId> order = stacking();
    auto a = std::find(order.begin(), order.end(), above);
    auto b = std::find(order.begin(), order.end(), below);
    // The window manager lists windows from bottom to top, so a later place is higher: in {0x1,
    // 0x2}, 0x2 is above 0x1. If either window is missing, the answer is false.
    return a != order.end() && b != order.end() && a > b;
}

Geometry Desktop::geometry(WindowId w) const {
    Geometry g;
    std::string text = tool({"xwininfo", "-id", std::to_string(w)}).value_or("");
    const std::pair<const char *, int Geometry::*> fields[] = {{"Absolute upper-left X:", &Geometry::x},
                                                               {"Absolute upper-left Y:", &Geometry::y},
                                                               {"Width:", &Geometry::width},
                                                               {"Height:", &Geometry::height}};
    for (const std::string &line : testing_support::splitLines(text))
        for (const auto &[label, field] : fields)
            if (size_t at = line.find(label); at != std::string::npos)
                g.*field = std::atoi(line.c_str() + at + std::strlen(label));
    return g;
}

bool Desktop::activate(WindowId w) const {
    tool({"xdotool", "windowactivate", std::to_string(w)});
    // Activation is a request to the window manager, so success is judged by the active window it
    // reports and not by the tool's exit code.
    return waitFor([&] { return activeWindow() == w; }, 5000);
}

void Desktop::key(const std::string &keys) const {
    tool({"xdotool", "key", "--delay", "30", keys});
}

void Desktop::type(const std::string &text) const {
    tool({"xdotool", "type", "--delay", "20", text});
}

void Desktop::click(WindowId w, int x, int y, int button) const {
    // --sync waits for the pointer to arrive before the click is sent, and --window makes x and y
    // count from that window's top left corner.
    tool({"xdotool", "mousemove", "--sync", "--window", std::to_string(w), std::to_string(x),
          std::to_string(y), "click", std::to_string(button)});
}

std::string Desktop::clipboard() const {
    return tool({"xclip", "-o", "-selection", "clipboard"}).value_or("");
}

void Desktop::move(WindowId w, int x, int y) const {
    tool({"xdotool", "windowmove", "--sync", std::to_string(w), std::to_string(x), std::to_string(y)});
}

void Desktop::resize(WindowId w, int width, int height) const {
    tool({"xdotool", "windowsize", "--sync", std::to_string(w), std::to_string(width),
          std::to_string(height)});
}

void Desktop::clickCloseButton(WindowId w) const {
    // _NET_FRAME_EXTENTS: left, right, top, bottom; the close button ends the title bar.
    std::vector<int> extents;
    std::string text = property(w, "_NET_FRAME_EXTENTS");
    static const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
        extents.push_back(std::stoi(it->str()));
    // Without the four frame widths the button's place is unknown, so no click is sent; the caller
    // sees this only by the missing effect.
    if (extents.size() != 4)
        return;
    Geometry g = geometry(w);
    // geometry() covers the area inside the frame, so the title bar lies above g.y. The button is
    // taken to be as wide as the title bar is high: a window at 100, 70 that is 800 wide, with
    // extents 1, 1, 20, 5, gives x = 100 + 800 + 1 - 10 - 2 = 889 and y = 70 - 10 = 60, both in
    // screen coordinates.
    int x = g.x + g.width + extents[1] - extents[2] / 2 - 2;
    int y = g.y - extents[2] / 2;
    tool({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

} // namespace desktop
