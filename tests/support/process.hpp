// Running programs from a test: a child process to drive while it runs, or a program run to its
// end with its exit status and everything it printed. Every test starts its children here.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Where a child's standard output or error goes.
struct ChildOutput {
    enum class Kind { Discard, File, Pipe };
    Kind kind = Kind::Discard;
    std::string path; // for File: truncated first

    static ChildOutput discard() { return {}; }
    static ChildOutput file(const std::string &path) { return {Kind::File, path}; }
    static ChildOutput pipe() { return {Kind::Pipe, {}}; }
};

struct ChildOptions {
    std::map<std::string, std::string> env; // added to the test's own environment
    ChildOutput out, err;
    // A process group of its own, signalled as a whole, and ended by the kernel when the test
    // program dies.
    bool ownGroup = false;
    int keepFd = -1; // a descriptor of the test that the child keeps; it closes every other one
};

// A started child: standard input from /dev/null. Ended (SIGTERM, then SIGKILL) and reaped when
// destroyed if still running.
class ChildProcess {
public:
    // Runs args[0] (searched on PATH) with args[1..]. Throws when it cannot be started; a program
    // that cannot be run says why on its standard error and exits with 127.
    explicit ChildProcess(const std::vector<std::string> &args, const ChildOptions &options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }
    // The read ends of piped outputs; -1 for the others.
    int outFd() const { return out_; }
    int errFd() const { return err_; }
    // The next line of piped standard output without its line feed; false at its end.
    bool readLine(std::string &line);

    // The exit status (128 + signal when a signal ended it) once it has ended, within timeoutMs.
    std::optional<int> waitExit(int timeoutMs);
    // Blocks until it has ended; its wait status.
    int wait();
    bool running();
    // To its process group when it has one of its own.
    void kill(int signal);

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    bool ownGroup_ = false;
    int out_ = -1, err_ = -1;
    std::optional<int> status_; // the wait status once reaped
    std::string pending_;
};

struct ProcessResult {
    int exitCode = -1; // exit status, or -1 when it did not exit normally
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;   // standard output
    std::string err;   // standard error
};

// Runs args[0] with the arguments args[1..] to its end, extra environment variables added to the
// test's own. Kills it after timeoutSeconds.
ProcessResult runProcess(const std::vector<std::string> &args,
                         const std::map<std::string, std::string> &env = {}, int timeoutSeconds = 300);

} // namespace testing_support
