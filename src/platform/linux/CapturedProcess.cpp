/*
 * Starts a child and hands its output to a sink, from a pseudo-terminal or, when none is wanted or
 * to be had, from a pipe. The constructor launches the child, readUntil() passes output on until
 * the child ends or the deadline comes, and drain() takes what was still unread. m_status and
 * m_outputOpen carry the state from one call to the next. Deadlines are nanoseconds on the
 * continuous clock.
 */
#include "platform/CapturedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/Clock.h"
#include "platform/PosixError.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

int pollTimeout(std::uint64_t deadline) {
    const std::uint64_t now = Clock::system().continuousNanoseconds();
    if (now >= deadline) return 0;
    // Rounded up: 1 ns left waits 1 ms, where 0 would make the callers spin until the deadline.
    // They loop, so a wait cut at a minute just goes round again.
    const std::uint64_t milliseconds = (deadline - now + 999'999) / 1'000'000;
    return milliseconds > 60'000 ? 60'000 : static_cast<int>(milliseconds);
}

bool reached(std::uint64_t deadline) { return Clock::system().continuousNanoseconds() >= deadline; }

}  // namespace

CapturedProcess::CapturedProcess(const std::vector<std::string>& argv, bool useTerminal) {
    if (argv.empty()) throw PosixError(EINVAL, "");
    ProcessLaunch launch;
    launch.executable = argv.front();
    launch.arguments.assign(argv.begin() + 1, argv.end());
    launch.environment = currentEnvironment();
    launch.newSession = true;

    Fd pipeRead;
    Fd pipeWrite;
    if (useTerminal) m_terminal = PseudoTerminal::open();
    if (!m_terminal) {
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC) != 0) throw PosixError(errno, launch.executable);
        pipeRead.reset(ends[0]);
        pipeWrite.reset(ends[1]);
    }
    const int writeEnd = m_terminal ? m_terminal->child() : pipeWrite.get();
    m_child = ProcessRunner::system().start(launch, writeEnd);
    // The child holds its own copy; ours would keep the output from ending.
    if (m_terminal) m_terminal->closeChild();
    pipeWrite.reset();
    m_onTerminal = m_terminal.has_value();
    m_pipe = pipeRead.release();
    m_output = m_terminal ? m_terminal->parent() : m_pipe;
    // poll can wake for a hangup or an error, and a read must not block then. readOnce() takes
    // EAGAIN as still open.
    const int flags = ::fcntl(m_output, F_GETFL);
    if (flags >= 0) ::fcntl(m_output, F_SETFL, flags | O_NONBLOCK);
}

CapturedProcess::~CapturedProcess() {
    if (m_child.isActive()) m_child.release();
    if (m_pipe >= 0) ::close(m_pipe);
}

bool CapturedProcess::readOnce(const Sink& sink) {
    std::array<char, kReadChunk> buffer;
    const ssize_t n = ::read(m_output, buffer.data(), buffer.size());
    if (n > 0) {
        sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // 0 is the pipe's end; EIO is a terminal whose every writer has gone.
    return false;
}

bool CapturedProcess::readUntil(std::uint64_t deadline, const Sink& sink) {
    while (!m_status) {
        // poll skips a negative descriptor. An ended pipe left in the set would report its hangup
        // at once on every round.
        std::array<pollfd, 2> fds{pollfd{m_outputOpen ? m_output : -1, POLLIN, 0},
                                  pollfd{m_child.pidfd(), POLLIN, 0}};
        const int ready = ::poll(fds.data(), fds.size(), pollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw PosixError(errno, "poll");
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            if (!readOnce(sink)) m_outputOpen = false;
        }
        // What is still unread at the exit is left to drain().
        if (fds[1].revents & POLLIN) {
            const ExitStatus status = m_child.reap();
            // The shell's convention: a child ended by signal 9 gives 137.
            m_status = status.kind == ExitStatus::Kind::exited ? status.value : 128 + status.value;
            break;
        }
        // Checked only after a poll, so a deadline already past still gets one look at the output
        // and the exit. False means the child has not been reaped, and the call may be repeated.
        if (reached(deadline)) return false;
    }
    return true;
}

// The deadline matters even after the child's exit, since a grandchild may still hold the output
// open.
void CapturedProcess::drain(std::uint64_t deadline, const Sink& sink) {
    while (m_outputOpen) {
        pollfd fd{m_output, POLLIN, 0};
        const int ready = ::poll(&fd, 1, pollTimeout(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw PosixError(errno, "poll");
        }
        if (ready == 0) {
            if (reached(deadline)) return;
            continue;
        }
        if (!readOnce(sink)) m_outputOpen = false;
    }
}

}  // namespace dravik
