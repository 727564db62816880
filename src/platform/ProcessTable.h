#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

// What one process may learn of the others: whether a process id is in use,
// when that process started, and which program file it runs. Used to tell a
// live application instance from a process id the system has handed to
// someone else since. Implementations are safe to use from any thread.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    virtual int currentProcessID() const = 0;

    // kill(pid, 0) succeeds or fails with EPERM (the process belongs to
    // another user). False for ids below 1, which name groups, not processes.
    virtual bool isAlive(int pid) const = 0;

    // When the process started, in microseconds after boot. After boot, not
    // since 1970: the boot time the kernel reports in wall time moves when
    // the wall clock is set, and a live process would then seem to have
    // started at another time. Nothing for ids below 1 or a process that is
    // gone or cannot be read.
    virtual std::optional<std::int64_t> startTime(int pid) const = 0;

    // Whether the process runs the program file at `path`: the same device
    // and inode as /proc/<pid>/exe, or the file that stood at `path` when the
    // process started and has been replaced since (an update).
    // Nothing when the process's program cannot be read (another user's
    // process, a zombie, gone); false when `path` names no file.
    virtual std::optional<bool> runsExecutable(int pid, const std::string& path) const = 0;

    // The system's table (kill and /proc).
    static const ProcessTable& system();
};

}  // namespace dravik
