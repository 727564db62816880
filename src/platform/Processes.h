#pragma once

// Child processes: the one place that starts programs.
//
// Every child is started with posix_spawn from an absolute path (never
// searched on PATH, never through a shell), with exactly the environment the
// caller gives, standard input from /dev/null unless the caller gives bytes,
// every descriptor above 2 closed, every signal at its default disposition
// and none blocked (the application itself ignores SIGPIPE), in a process
// group of its own (or a session of its own on request). Stopping a child
// means its whole group: SIGTERM, then SIGKILL kTerminationGrace later.
// Every child is reaped: by the caller, or by the platform's reaper when the
// caller lets go of one it stopped.
//
// Threads: a ProcessRunner may be used from any number of threads at once.
// A ChildProcess and a StopWakeup belong to one thread at a time (they may
// move between threads). run() blocks its caller until the child has ended
// or been stopped; call it from a worker thread, never the main thread.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

inline constexpr std::chrono::seconds kTerminationGrace{2};

// How a child ended.
struct ExitStatus {
    enum class Kind { exited, signalled };
    Kind kind = Kind::exited;
    int value = 0;  // the exit code, or the number of the signal that ended it

    bool succeeded() const { return kind == Kind::exited && value == 0; }
    bool operator==(const ExitStatus&) const = default;
};

// What to start.
struct ProcessLaunch {
    std::string executable;                // absolute path; also the child's argv[0]
    std::vector<std::string> arguments;    // argv[1...], passed unchanged
    std::vector<std::string> environment;  // "NAME=value": the child's whole environment
    std::optional<std::string> workingDirectory;
    bool newSession = false;  // a session of its own (no controlling terminal), not only a group
};

// An eventfd that becomes readable once its stop token is stopped, so that
// a wait on a child can wake at once on cancellation.
class StopWakeup {
public:
    explicit StopWakeup(std::stop_token stop);
    ~StopWakeup();
    StopWakeup(const StopWakeup&) = delete;
    StopWakeup& operator=(const StopWakeup&) = delete;

    bool requested() const { return m_stop.stop_requested(); }
    int descriptor() const { return m_fd; }

private:
    std::stop_token m_stop;
    int m_fd = -1;
    std::optional<std::stop_callback<std::function<void()>>> m_callback;
};

enum class ChildWait { exited, stopRequested, timedOut };

// A started child, owning its pidfd. The child's process group has the
// child's pid as its id; the child is kept unreaped (a zombie once it ends)
// until reap(), so that neither its pid nor its group id can be reused while
// the handle may still signal them.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is stopped as by terminate(), without waiting;
    // one that has ended is reaped.
    ~ChildProcess();

    bool isActive() const { return m_pidfd >= 0; }
    int pid() const { return m_pid; }
    int pidfd() const { return m_pidfd; }
    int processGroup() const { return m_pid; }

    // Whether the child has ended (without reaping it).
    bool hasExited() const;
    // Waits until the child ends, `wakeup` fires or `timeout` passes.
    ChildWait waitForExit(std::chrono::nanoseconds timeout, const StopWakeup* wakeup = nullptr) const;
    // Waits for the child to end and reaps it; the handle is empty after.
    ExitStatus reap();
    // SIGTERM to the child's group, then waits at most kTerminationGrace for
    // the child to end. The platform's reaper then sends SIGKILL to the group
    // when the grace period is over (for members that outlived the child)
    // and reaps the child. The handle is empty after.
    void terminate();
    // Lets the child run on by itself, as a program opened for the person
    // does: it is never signalled, and the platform's reaper collects it
    // when it ends. The handle is empty after.
    void release();

private:
    friend class LinuxProcessRunner;
    ChildProcess(int pid, int pidfd) : m_pid(pid), m_pidfd(pidfd) {}
    void handOver(std::chrono::nanoseconds killAfter);
    void dispose() noexcept;

    int m_pid = -1;
    int m_pidfd = -1;
};

// One program run to its end with its output collected.
struct ProcessRequest {
    ProcessLaunch launch;
    std::optional<std::string> input;  // written to standard input, which is then closed; absent: /dev/null
    bool mergeOutput = true;           // standard error on standard output's pipe, in the order written
    std::size_t outputLimit = 64u << 20;  // bytes over both streams; more stops the child
    std::optional<std::chrono::nanoseconds> timeout;  // on the continuous clock, from the start
};

enum class ProcessEnd { exited, timedOut, cancelled, outputLimitExceeded };

struct ProcessResult {
    ProcessEnd end = ProcessEnd::exited;
    std::optional<ExitStatus> status;  // present when the child ended by itself
    std::string output;                // standard output (and error when merged), at most the limit
    std::string errorOutput;           // standard error when kept apart
};

// The first regular, executable file named `name` in the folders of
// `searchPath` (a PATH value; empty parts and relative folders are passed
// over, so the working folder is never searched). Nothing when none exists
// or `name` holds a "/".
std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath);

// The process's own environment as "NAME=value" entries, for a child that
// should see what a program the person starts would see.
std::vector<std::string> currentEnvironment();

// The person's login shell: $SHELL when set and not empty, else the shell
// the password database names for this user, else /bin/sh.
std::string loginShell();

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts the child with standard input from /dev/null and standard
    // output and error both on `output` (one open file description, so the
    // two streams keep their order). Throws PosixError (naming the
    // executable) when the program cannot be started.
    virtual ChildProcess start(const ProcessLaunch& launch, int output) = 0;

    // Starts the child and drains its output (one poll loop over the pipes
    // and the pidfd) until it ends, then reads on until the pipes close or
    // 0.5 s have passed (a grandchild may hold them). A time-out, a stop
    // request or output past the limit stops the child's group (SIGTERM,
    // SIGKILL kTerminationGrace later) and says so in `end`. Throws
    // PosixError when the program cannot be started or a pipe cannot be made.
    virtual ProcessResult run(const ProcessRequest& request, std::stop_token stop) = 0;

    // The Linux runner.
    static ProcessRunner& system();
};

}  // namespace dravik
