/*
 * Starts a program in a process group of its own, with its output sent to files, and follows it
 * until it ends. Waiting polls waitpid and stores the status once; the running check, signalling
 * and the destructor all rely on that stored status.
 */
#include "tests/desktop/child_process.hpp"
#include "tests/support/process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace desktop {

namespace {

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
                   .count());
}

} // namespace

Child::Child(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
             const std::string &outPath, const std::string &errPath, int keepFd) {
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL); // the test program's end is ours
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Runs after the dup2 calls, so the three descriptors opened above are closed too.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        testing_support::execInChild(args, env);
    }
    // Parent and child both set the group, so it exists whichever runs first.
    setpgid(pid_, pid_);
}

Child::~Child() {
    if (!running())
        return;
    kill(SIGTERM);
    if (!waitExit(2000)) {
        kill(SIGKILL);
        waitExit(5000);
    }
}

bool Child::running() {
    return !waitExit(0);
}

// A timeout of 0 still polls once. The status is kept because waitpid can collect it only once;
// death by SIGTERM (15) gives 143.
std::optional<int> Child::waitExit(int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    while (!status_) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_)
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        else if (done < 0 && errno != EINTR)
            status_ = -1;
        else if (elapsedMs(start) >= timeoutMs)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void Child::kill(int signal) {
    // Once the child is collected its number may be reused, so nothing is signalled.
    if (!status_)
        ::kill(-pid_, signal);
}

} // namespace desktop
