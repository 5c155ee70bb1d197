/*
 * Starts a child with its standard error on a pipe and stamps each complete line with the seconds
 * since just before the fork. The reading loop ends when the pipe closes or the time limit passes;
 * the child is then reaped and its exit code kept. Callers look up moments afterwards by the exact
 * text of a line.
 */
#include "bench/cancel/traced_run.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

std::optional<double> TracedRun::when(const std::string &text) const {
    for (const TracedLine &line : lines)
        if (line.text == text)
            return line.seconds;
    return std::nullopt;
}

TracedRun runTraced(const std::vector<std::string> &args, double limitSeconds) {
    int pipeEnds[2];
    // Close-on-exec drops the child's original pipe ends at execv; the copy dup2 makes as standard
    // error stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(pipeEnds[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent's write end must go, or read would never report the end of the pipe.
    close(pipeEnds[1]);

    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    TracedRun run;
    std::string pending;
    char buffer[4096];
    for (;;) {
        double left = limitSeconds - elapsed();
        if (left <= 0) {
            kill(pid, SIGKILL);
            run.killed = true;
            break;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        // The added millisecond keeps a remainder below 1 ms from becoming a zero timeout and a
        // busy loop. A timeout or an interrupted wait goes back to the limit check.
        if (poll(&readable, 1, int(left * 1000) + 1) <= 0)
            continue;
        ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        // Lines that arrive in one read share one time; an unfinished line waits in pending for
        // its rest.
        double now = elapsed();
        pending.append(buffer, size_t(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
            run.lines.push_back({now, pending.substr(0, end)});
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace bench
