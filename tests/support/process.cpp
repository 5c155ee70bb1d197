/*
 * Starts programs with fork and exec, drives them while they run and collects their output and
 * end. A ChildProcess keeps the parent's read ends of the pipes and the process id; its waiting
 * and signalling calls share one stored wait status, which reap fills at most once. runProcess
 * builds on that class: it polls both pipes until they close or time runs out, then waits for the
 * child and splits its wait status into exit code and signal.
 */
#include "tests/support/process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
                   .count());
}

// In the child: the descriptor for one output, or -1 to leave it as it is.
int outputFd(const ChildOutput &output, int pipeWriteEnd) {
    switch (output.kind) {
    case ChildOutput::Kind::Discard:
        return open("/dev/null", O_WRONLY);
    case ChildOutput::Kind::File:
        return open(output.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    case ChildOutput::Kind::Pipe:
        return pipeWriteEnd;
    }
    return -1;
}

// Runs between fork and exec, so it ends in the new program or in _exit and never returns into the
// test's code. The order matters: files are opened first, copied onto 0, 1 and 2, and only then
// are the originals closed.
[[noreturn]] void execChild(const std::vector<std::string> &args, const ChildOptions &options, int outPipe,
                            int errPipe) {
    if (options.ownGroup) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL); // the test program's end is ours
    }
    int in = open("/dev/null", O_RDONLY);
    int out = outputFd(options.out, outPipe);
    int err = outputFd(options.err, errPipe);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != options.keepFd)
            close(fd);
    // Set before execvp, so a PATH given here also decides where the program is searched for.
    for (const auto &[k, v] : options.env)
        setenv(k.c_str(), v.c_str(), 1);
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    dprintf(2, "exec %s failed: %s\n", argv[0], strerror(errno));
    // _exit skips the exit handlers and stdio buffers inherited from the test program, which would
    // otherwise run or be flushed twice.
    _exit(127);
}

// Leaves both ends at -1 unless the output is a pipe. Close-on-exec keeps the ends out of other
// programs; the copies dup2 makes on 1 and 2 lack that flag and survive exec.
void makePipe(const ChildOutput &output, int (&ends)[2]) {
    if (output.kind == ChildOutput::Kind::Pipe && pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed: " + std::string(strerror(errno)));
}

// Setting fd to -1 makes a second call harmless.
void closeFd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Makes one read of at most 64 KiB. End of file or a real error clears open, while EINTR and
// EAGAIN leave it set for another round.
void drainInto(int fd, std::string &sink, bool &open) {
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0)
        sink.append(buf, size_t(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        open = false;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &args, const ChildOptions &options) {
    if (args.empty())
        throw std::invalid_argument("ChildProcess: no program");
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    makePipe(options.out, outPipe);
    makePipe(options.err, errPipe);
    pid_ = fork();
    if (pid_ < 0) {
        for (int *fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1]})
            closeFd(*fd);
        throw std::runtime_error("fork failed: " + std::string(strerror(errno)));
    }
    if (pid_ == 0)
        execChild(args, options, outPipe[1], errPipe[1]);
    ownGroup_ = options.ownGroup;
    // Parent and child both set the group, so it exists whichever runs first; a kill aimed at
    // -pid_ depends on it.
    if (ownGroup_)
        setpgid(pid_, pid_);
    // The parent has to drop its write ends, or reading would never meet end of file after the
    // child exits.
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill(SIGTERM);
        if (!waitExit(2000)) {
            kill(SIGKILL);
            wait();
        }
    }
    closeFd(out_);
    closeFd(err_);
}

bool ChildProcess::readLine(std::string &line) {
    for (;;) {
        // Bytes read beyond a line feed wait in pending_: after "ab\ncd" arrives, the call returns
        // "ab" and "cd" begins the next line.
        size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        char buffer[4096];
        ssize_t got = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        pending_.append(buffer, size_t(got));
    }
}

// Returns true once a status is stored, false only when a non-blocking look finds the child still
// running. Later calls skip waitpid, as a child can be reaped only once.
bool ChildProcess::reap(bool block) {
    while (!status_) {
        int status = 0;
        pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (done == pid_)
            status_ = status;
        else if (done < 0 && errno == EINTR)
            continue;
        else if (done < 0)
            status_ = -1; // not our child any more: nothing to wait for
        else
            return false;
    }
    return true;
}

std::optional<int> ChildProcess::waitExit(int timeoutMs) {
    auto start = std::chrono::steady_clock::now();
    while (!reap(false)) {
        // Checked after reap, so even a timeout of 0 looks at the child once.
        if (elapsedMs(start) >= timeoutMs)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (*status_ == -1)
        return -1;
    // Exit status 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : 128 + WTERMSIG(*status_);
}

int ChildProcess::wait() {
    reap(true);
    return *status_;
}

bool ChildProcess::running() {
    return !reap(false);
}

void ChildProcess::kill(int signal) {
    // After reaping, the system may reuse the process id, so nothing is sent any more.
    if (!status_)
        ::kill(ownGroup_ ? -pid_ : pid_, signal);
}

ProcessResult runProcess(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
                         int timeoutSeconds) {
    ChildOptions options;
    options.env = env;
    options.out = options.err = ChildOutput::pipe();
    ChildProcess child(args, options);

    ProcessResult result;
    bool outOpen = true, errOpen = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (outOpen || errOpen) {
        // Both pipes are watched together, since a child blocked on one full pipe would never
        // close the other. Rebuilding the array also zeroes revents, so an interrupted poll reads
        // nothing.
        pollfd fds[2] = {{child.outFd(), POLLIN, 0}, {child.errFd(), POLLIN, 0}};
        int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (left <= 0) {
            child.kill(SIGKILL);
            break;
        }
        if (poll(fds, 2, left) < 0 && errno != EINTR)
            break;
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            drainInto(child.outFd(), result.out, outOpen);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
            drainInto(child.errFd(), result.err, errOpen);
    }
    int status = child.wait();
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace testing_support
