/*
 * Starts child processes with posix_spawn, watches them through pidfds and collects their output.
 * LinuxProcessRunner::run() ties the parts together: it makes pipes, spawns the child, then serves
 * input, output, exit, stop request and deadline from one poll loop. A ChildProcess owns its pidfd
 * until the child is reaped or passed to the shared ChildReaper, so that no child is left without
 * an owner. Every child leads its own process group, which lets a signal to the negative pid reach
 * its descendants in that group too.
 */
#include "platform/Processes.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/Clock.h"
#include "platform/PosixError.h"
#include "platform/linux/ChildReaper.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

using std::chrono::nanoseconds;

// Stands for "no deadline"; addSaturating() keeps it unchanged whatever is added.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
// How long output may still arrive once the child is gone. A grandchild that inherited the pipe
// could otherwise hold run() up without end.
constexpr std::uint64_t kDrainAfterExit = 500'000'000;  // ns

std::uint64_t continuousNow() { return Clock::system().continuousNanoseconds(); }

// A sum that wrapped round would put a far deadline into the past.
std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b) { return b > kNever - a ? kNever : a + b; }

// Negative durations become zero, which means no waiting.
std::uint64_t nanosecondsOf(nanoseconds d) { return d.count() <= 0 ? 0 : static_cast<std::uint64_t>(d.count()); }

// poll() with a wait in nanoseconds, at most a second at a time so that a
// wait spanning a suspend re-reads the continuous clock. The return value
// of poll(); EINTR counts as nothing ready.
int pollFor(pollfd* fds, std::size_t count, std::uint64_t waitNs) {
    // Rounded up, as a rest below a millisecond would become a zero timeout and make the caller
    // spin: 1 ns waits 1 ms, 1500000 ns wait 2 ms.
    const std::uint64_t ms = std::min<std::uint64_t>((waitNs + 999999) / 1000000, 1000);
    int ready = ::poll(fds, count, static_cast<int>(ms));
    return ready < 0 && errno == EINTR ? 0 : ready;
}

// Looks without waiting. A pidfd turns readable when its process ends, which is how hasExited()
// uses this.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// The child gets C strings, which a NUL would silently cut short, so spawn() refuses such values.
bool hasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// A descriptor that stays valid as the source of a dup2 onto 0, 1 or 2: a
// source that itself is 0, 1 or 2 would be overwritten by an earlier action.
Fd aboveStandardStreams(int fd) {
    // An empty result means that the descriptor can be used as it is. Otherwise the caller must
    // keep the copy until the spawn is over.
    if (fd > 2) return Fd();
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) throw PosixError(errno, "descriptor");
    return Fd(copy);
}

struct Pipe {
    Fd read, write;
};

Pipe makePipe() {
    int fds[2];
    // O_CLOEXEC keeps the ends out of children that other threads start meanwhile; a stray copy of
    // a write end would delay the end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw PosixError(errno, "pipe");
    Pipe p{Fd(fds[0]), Fd(fds[1])};
    // Keep our ends clear of the standard streams (a process started with
    // them closed would get 0 and 1 here).
    if (Fd moved = aboveStandardStreams(p.read.get())) p.read = std::move(moved);
    if (Fd moved = aboveStandardStreams(p.write.get())) p.write = std::move(moved);
    return p;
}

// The two ends of a pipe have separate status flags, so the child's end stays blocking as programs
// expect.
void setNonBlocking(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// write() that turns a closed reader into EPIPE without raising SIGPIPE in
// a process that has not ignored it.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSet, previous, pending;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigpending(&pending);
    // A SIGPIPE that was pending before the write is not ours and must stay pending.
    const bool alreadyPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        timespec zero{};
        // Takes back the SIGPIPE raised by the write while it is still blocked; restoring the mask
        // first would deliver it. The zero timeout keeps this from waiting.
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The calls above may change errno, and run() tests it for EAGAIN and EINTR.
    errno = error;
    return written;
}

}  // namespace

// ---- StopWakeup -----------------------------------------------------------

StopWakeup::StopWakeup(std::stop_token stop) : m_stop(std::move(stop)) {
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0) throw PosixError(errno, "eventfd");
    const int fd = m_fd;
    // Registered last because a token that is already stopped runs the callback right here, and it
    // needs the open eventfd. The written count stays readable, so a request made before a poll()
    // is not lost.
    m_callback.emplace(m_stop, std::function<void()>([fd] {
                           const std::uint64_t one = 1;
                           (void)!::write(fd, &one, sizeof one);
                       }));
}

// The callback must go before the descriptor is closed, or it could write to a number that has
// been reused.
StopWakeup::~StopWakeup() {
    m_callback.reset();  // waits for a callback running on another thread
    ::close(m_fd);
}

// ---- ChildProcess ---------------------------------------------------------

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_pidfd(std::exchange(other.m_pidfd, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is reaped or told to end first; overwriting its ids would lose
        // track of it.
        dispose();
        m_pid = std::exchange(other.m_pid, -1);
        m_pidfd = std::exchange(other.m_pidfd, -1);
    }
    return *this;
}

ChildProcess::~ChildProcess() { dispose(); }

// Does not wait for a running child: it gets SIGTERM and moves to the reaper with the grace period
// as its deadline. One that has already exited is reaped here, where waitid() returns at once.
void ChildProcess::dispose() noexcept {
    if (!isActive()) return;
    if (hasExited()) {
        siginfo_t info{};
        while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidfd), &info, WEXITED) != 0 &&
               errno == EINTR) {
        }
        ::close(m_pidfd);
        m_pidfd = -1;
        return;
    }
    ::kill(-m_pid, SIGTERM);
    handOver(kTerminationGrace);
}

bool ChildProcess::hasExited() const { return isActive() && readable(m_pidfd); }

// Only watches; the child stays unreaped and reap() can still fetch its status. A request present
// at the start of a round wins over an exit, but an exit seen by the same poll wins over the
// request.
ChildWait ChildProcess::waitForExit(nanoseconds timeout, const StopWakeup* wakeup) const {
    if (!isActive()) return ChildWait::exited;
    const std::uint64_t deadline = addSaturating(continuousNow(), nanosecondsOf(timeout));
    for (;;) {
        if (wakeup && wakeup->requested()) return ChildWait::stopRequested;
        std::array<pollfd, 2> fds{pollfd{m_pidfd, POLLIN, 0}, pollfd{wakeup ? wakeup->descriptor() : -1, POLLIN, 0}};
        const std::uint64_t now = continuousNow();
        // A last look at the pidfd, so that even a zero timeout reports a child that has already
        // exited.
        if (now >= deadline) return readable(m_pidfd) ? ChildWait::exited : ChildWait::timedOut;
        pollFor(fds.data(), wakeup ? 2 : 1, deadline - now);
        if (fds[0].revents) return ChildWait::exited;
        if (wakeup && fds[1].revents) return ChildWait::stopRequested;
    }
}

// Blocks until the child has ended. It works once: the pidfd is closed even on failure, and a
// second call throws ECHILD.
ExitStatus ChildProcess::reap() {
    if (!isActive()) throw PosixError(ECHILD, "child process");
    siginfo_t info{};
    int result;
    while ((result = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(m_pidfd), &info, WEXITED)) != 0 &&
           errno == EINTR) {
    }
    // Saved because close() may change errno.
    const int error = errno;
    ::close(m_pidfd);
    m_pidfd = -1;
    if (result != 0) throw PosixError(error, "child process " + std::to_string(m_pid));
    // si_status holds the exit code in this case, and otherwise the number of the signal.
    if (info.si_code == CLD_EXITED) return ExitStatus{ExitStatus::Kind::exited, info.si_status};
    return ExitStatus{ExitStatus::Kind::signalled, info.si_status};
}

void ChildProcess::terminate() {
    if (!isActive()) return;
    const std::uint64_t start = continuousNow();
    ::kill(-m_pid, SIGTERM);
    waitForExit(kTerminationGrace);
    const std::uint64_t grace = nanosecondsOf(kTerminationGrace);
    const std::uint64_t elapsed = continuousNow() - start;
    // Handed over even if the child has exited, since others in its group may live on. The reaper
    // gets what is left of the grace period: if that were 5 s and the child took 2, it would be 3
    // s. No status can be read afterwards.
    handOver(nanoseconds(elapsed >= grace ? 0 : grace - elapsed));
}

void ChildProcess::release() {
    if (!isActive()) return;
    // The child runs on without a deadline, and the reaper takes over the pidfd.
    ChildReaper::shared().adopt(m_pid, m_pidfd, ChildReaper::kNever);
    m_pidfd = -1;
    m_pid = -1;
}

void ChildProcess::handOver(nanoseconds killAfter) {
    ChildReaper::shared().adopt(m_pid, m_pidfd, addSaturating(continuousNow(), nanosecondsOf(killAfter)));
    // The reaper owns the pidfd now; kept here, it would be closed twice.
    m_pidfd = -1;
    m_pid = -1;
}

std::optional<std::string> findExecutable(std::string_view name, std::string_view searchPath) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    while (!searchPath.empty()) {
        const auto colon = searchPath.find(':');
        const std::string_view folder = searchPath.substr(0, colon);
        searchPath = colon == std::string_view::npos ? std::string_view{} : searchPath.substr(colon + 1);
        // Shells read an empty entry as the current folder; here it is skipped like a relative
        // one, as spawn() accepts only absolute paths. "/usr/bin::bin:/bin" searches /usr/bin and
        // /bin.
        if (folder.empty() || folder.front() != '/') continue;
        std::string candidate(folder);
        if (candidate.back() != '/') candidate += '/';
        candidate += name;
        struct stat status{};
        // Folders usually carry the execute bit as well, so access() alone would accept one.
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) out.emplace_back(*entry);
    return out;
}

std::string loginShell() {
    if (const char* shell = std::getenv("SHELL"); shell != nullptr && *shell != '\0') return shell;
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r() puts the strings that `entry` points to in here; the shell is copied into the
    // result before the buffer goes.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_shell != nullptr && *found->pw_shell != '\0')
        return found->pw_shell;
    return "/bin/sh";
}

// ---- the Linux runner -----------------------------------------------------

class LinuxProcessRunner final : public ProcessRunner {
public:
    ChildProcess start(const ProcessLaunch& launch, int output) override {
        // Must outlive spawn(), which uses the number. The caller's own descriptor stays open.
        Fd safeOutput = aboveStandardStreams(output);
        const int out = safeOutput ? safeOutput.get() : output;
        return spawn(launch, -1, out, out);
    }

    ProcessResult run(const ProcessRequest& request, std::stop_token stop) override;

private:
    // The one spawner. `input` -1 means /dev/null. The descriptors must be
    // above 2.
    static ChildProcess spawn(const ProcessLaunch& launch, int input, int output, int error);
};

ChildProcess LinuxProcessRunner::spawn(const ProcessLaunch& launch, int input, int output, int error) {
    const std::string& path = launch.executable;
    if (path.empty() || path.front() != '/' || hasNul(path)) throw PosixError(EINVAL, path);
    // The pointers lead into `launch`, which must stay unchanged until posix_spawn() returns.
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : launch.arguments) {
        if (hasNul(a)) throw PosixError(EINVAL, path);
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (const auto& e : launch.environment) {
        if (hasNul(e) || e.find('=') == std::string::npos) throw PosixError(EINVAL, path);
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (int rc = posix_spawn_file_actions_init(&actions)) throw PosixError(rc, path);
    if (int rc = posix_spawnattr_init(&attributes)) {
        posix_spawn_file_actions_destroy(&actions);
        throw PosixError(rc, path);
    }
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored and blocked signals pass through exec, so both are reset; otherwise a caller that
    // blocks SIGTERM would start children that do not react to it.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    // Either flag makes the child's pid its group id as well, which every kill() on the negative
    // pid relies on.
    flags |= launch.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP;
    // These functions return their error and do not set errno. The first one skips the remaining
    // steps, and both objects are destroyed before the throw.
    int rc = 0;
    if (input < 0)
        rc = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    else
        rc = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    if (!rc) rc = posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    if (!rc) rc = posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);
    if (!rc && launch.workingDirectory)
        rc = posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory->c_str());
    // Actions run in the order added: this must follow the dup2 calls, whose sources are closed
    // here.
    if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!rc) rc = posix_spawnattr_setflags(&attributes, flags);
    if (!rc) rc = posix_spawnattr_setsigdefault(&attributes, &all);
    if (!rc) rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (!rc && !launch.newSession) rc = posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (!rc) rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc) throw PosixError(rc, path);

    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        // Without a pidfd the child cannot be watched: end it now. It is
        // still unreaped, so its group id is still its own.
        const int error = errno;
        ::kill(-pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        throw PosixError(error, path);
    }
    return ChildProcess(pid, pidfd);
}

ProcessResult LinuxProcessRunner::run(const ProcessRequest& request, std::stop_token stop) {
    Pipe out = makePipe();
    Pipe err;
    if (!request.mergeOutput) err = makePipe();
    Pipe in;
    if (request.input) in = makePipe();

    ChildProcess child = spawn(request.launch, request.input ? in.read.get() : -1, out.write.get(),
                               request.mergeOutput ? out.write.get() : err.write.get());
    // While this process holds a write end open, reading the pipe never reaches its end. Likewise
    // the child's closed input shows up only once in.read is gone here.
    out.write.reset();
    err.write.reset();
    in.read.reset();
    setNonBlocking(out.read.get());
    if (err.read) setNonBlocking(err.read.get());
    if (in.write) setNonBlocking(in.write.get());

    // A stop requested before this point is not lost: the eventfd is then readable at once and the
    // first round cancels the child.
    StopWakeup wakeup(std::move(stop));
    const std::uint64_t started = continuousNow();
    const std::uint64_t deadline = request.timeout ? addSaturating(started, nanosecondsOf(*request.timeout)) : kNever;
    const std::string_view input = request.input ? std::string_view(*request.input) : std::string_view();
    std::size_t inputOffset = 0;
    std::size_t collected = 0;
    bool overLimit = false;
    bool ended = false;    // the child ended by itself
    bool stopped = false;  // we stopped it
    std::uint64_t drainUntil = kNever;

    ProcessResult result;
    // Reads what is ready; EOF or an error closes the pipe. Bytes past the
    // limit are read (so the child is never blocked on a full pipe while it
    // is being stopped) and dropped.
    auto collect = [&](Fd& fd, std::string& into) {
        char buffer[65536];
        // At most 16 * 64 KiB = 1 MiB a call, so that a busy writer cannot keep the loop from the
        // deadline and the other pipe.
        for (int round = 0; round < 16; ++round) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                const std::size_t got = static_cast<std::size_t>(n);
                // Both streams share the limit. With a limit of 100 and 90 collected, a read of 30
                // keeps 10 and sets overLimit; output of exactly 100 is still within it.
                const std::size_t room = request.outputLimit > collected ? request.outputLimit - collected : 0;
                into.append(buffer, std::min(got, room));
                if (got > room) overLimit = true;
                collected += std::min(got, room);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            fd.reset();
            return;
        }
    };
    auto stopChild = [&](ProcessEnd why) {
        result.end = why;
        stopped = true;
        in.write.reset();
        // Gives the child away, which is why a stopped run returns without a status.
        child.terminate();
        drainUntil = addSaturating(continuousNow(), kDrainAfterExit);
    };

    for (;;) {
        const std::uint64_t now = continuousNow();
        if (!ended && !stopped && now >= deadline) {
            stopChild(ProcessEnd::timedOut);
            continue;
        }
        if ((ended || stopped) && (!out.read && !err.read)) break;
        // Reached when something still holds a pipe open; what was collected so far is returned.
        if (now >= drainUntil) break;

        std::array<pollfd, 5> fds{};
        std::size_t count = 0;
        // -1 marks a descriptor that is not polled this round. The slots shift as pipes close, so
        // the positions are found anew each time.
        int outIndex = -1, errIndex = -1, inIndex = -1, childIndex = -1, wakeIndex = -1;
        if (out.read) fds[outIndex = static_cast<int>(count++)] = {out.read.get(), POLLIN, 0};
        if (err.read) fds[errIndex = static_cast<int>(count++)] = {err.read.get(), POLLIN, 0};
        if (in.write && !stopped) fds[inIndex = static_cast<int>(count++)] = {in.write.get(), POLLOUT, 0};
        if (!ended && !stopped) {
            fds[childIndex = static_cast<int>(count++)] = {child.pidfd(), POLLIN, 0};
            fds[wakeIndex = static_cast<int>(count++)] = {wakeup.descriptor(), POLLIN, 0};
        }
        const std::uint64_t until = (ended || stopped) ? drainUntil : deadline;
        if (pollFor(fds.data(), count, until > now ? until - now : 0) < 0) throw PosixError(errno, "poll");

        if (outIndex >= 0 && fds[outIndex].revents) collect(out.read, result.output);
        if (errIndex >= 0 && fds[errIndex].revents) collect(err.read, result.errorOutput);
        if (inIndex >= 0 && fds[inIndex].revents) {
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                in.write.reset();
            } else {
                ssize_t n = writeWithoutSigpipe(in.write.get(), input.data() + inputOffset, input.size() - inputOffset);
                if (n > 0) inputOffset += static_cast<std::size_t>(n);
                // With empty input the first write has nothing to send and closes the pipe, which
                // gives the child its end of file.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || inputOffset >= input.size()) in.write.reset();
            }
        }
        if (stopped) continue;
        if (overLimit && ended) {
            result.end = ProcessEnd::outputLimitExceeded;  // a grandchild writing on
            break;
        }
        // The order decides between events of one round: too much output comes before an exit, and
        // an exit before a stop request, so a child that ended by itself keeps its status.
        if (overLimit) {
            stopChild(ProcessEnd::outputLimitExceeded);
        } else if (childIndex >= 0 && fds[childIndex].revents) {
            ended = true;
            in.write.reset();
            drainUntil = addSaturating(continuousNow(), kDrainAfterExit);
        } else if (wakeIndex >= 0 && fds[wakeIndex].revents) {
            stopChild(ProcessEnd::cancelled);
        }
    }
    // Only a child that ended by itself is still ours to reap.
    if (ended) result.status = child.reap();
    return result;
}

ProcessRunner& ProcessRunner::system() {
    static LinuxProcessRunner runner;
    return runner;
}

}  // namespace dravik
