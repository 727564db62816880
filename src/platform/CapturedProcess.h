#pragma once

// A program whose standard output and error, together, are read by its
// owner: on a pseudo-terminal (so that the program writes progress as it
// would to a person), or on a pipe when no terminal can be made. Its
// standard input is /dev/null, it runs in a session of its own and inherits
// no other descriptor.
//
// Threads: one owner thread reads and waits, in one poll over the output and
// the child's process descriptor; there is no thread of its own.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Processes.h"
#include "platform/PseudoTerminal.h"

namespace dravik {

class CapturedProcess {
public:
    using Sink = std::function<void(std::string_view)>;

    // Starts argv[0] (an absolute path) with `argv`. `useTerminal` false
    // skips the terminal (the pipe path). Throws PosixError naming argv[0]
    // when it can't be started.
    CapturedProcess(const std::vector<std::string>& argv, bool useTerminal);
    // A program still running is let go to run on by itself (a disk tool is
    // never cut off half way); the platform's reaper collects it.
    ~CapturedProcess();
    CapturedProcess(const CapturedProcess&) = delete;
    CapturedProcess& operator=(const CapturedProcess&) = delete;

    bool onTerminal() const { return m_onTerminal; }

    // Hands what the program prints to `sink` until the continuous clock
    // reaches `deadline` (Clock::system()) or the program has exited; true
    // once it has exited.
    bool readUntil(std::uint64_t deadline, const Sink& sink);
    // After the exit: what is still to be read, until the end of the output
    // or `deadline`, whichever comes first (a child of the program may
    // keep the terminal open).
    void drain(std::uint64_t deadline, const Sink& sink);
    // The exit code, or 128 + the signal that ended it; only after
    // readUntil() returned true.
    int exitStatus() const { return m_status.value_or(-1); }

private:
    // Reads what is there now; false at the output's end.
    bool readOnce(const Sink& sink);

    std::optional<PseudoTerminal> m_terminal;
    int m_pipe = -1;    // the pipe's reading end, without a terminal
    int m_output = -1;  // the reading side: the terminal's controlling side or the pipe's
    ChildProcess m_child;
    bool m_onTerminal = false;
    bool m_outputOpen = true;
    std::optional<int> m_status;
};

}  // namespace dravik
