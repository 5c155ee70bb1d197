/*
 * Spawns a program, waits for it and reports its wall time, processor time, peak memory and exit
 * code. A processor limit works through affinity: the parent narrows its own mask, spawns the
 * child, which inherits it, and widens the mask again.
 */
#include "bench/perf/child_process.hpp"

#include "bench/perf/measure.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

namespace {

// The first count processors of the calling thread's mask while it lives; then all again.
class ProcessorLimit {
public:
    // A count of zero or less changes nothing, and the destructor then has nothing to restore.
    explicit ProcessorLimit(int count) {
        sched_getaffinity(0, sizeof all_, &all_);
        if (count <= 0)
            return;
        cpu_set_t some = firstProcessors(all_, count);
        limited_ = sched_setaffinity(0, sizeof some, &some) == 0;
    }
    ~ProcessorLimit() {
        if (limited_)
            sched_setaffinity(0, sizeof all_, &all_);
    }

private:
    cpu_set_t all_;
    bool limited_ = false;
};

} // namespace

ChildRun runChild(const std::vector<std::string> &args, int processors, const std::string &output) {
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    ChildRun run;
    double start = now();
    pid_t pid = 0;
    int spawned;
    {
        // The inner scope gives this thread its full mask back as soon as the child exists, before
        // the wait and before any throw.
        ProcessorLimit limit(processors); // the child inherits the mask it starts with
        spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (spawned != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));

    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, where getrusage would add up all children waited
    // for so far. A signal that interrupts the wait just repeats it.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("lost the child " + args[0]);
    }
    run.seconds = now() - start;
    run.peakKilobytes = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // A child ended by a signal has no exit status and is reported as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace bench
