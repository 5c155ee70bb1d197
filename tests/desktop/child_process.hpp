// A program the window tests start: X server, window manager, the host.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace desktop {

// A child process of the test with its standard output and error in files; killed (with its
// process group) when destroyed, and by the kernel when the test program dies.
class Child {
public:
    Child(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
          const std::string &outPath, const std::string &errPath, int keepFd = -1);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    // The exit status (128 + signal when killed by one) once it has ended, within timeoutMs.
    std::optional<int> waitExit(int timeoutMs);
    bool running();
    void kill(int signal);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace desktop
