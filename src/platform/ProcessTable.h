#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// One file a process holds, through a descriptor or a memory mapping.
struct ProcessFile {
    // What stat says of the file itself; absent for a mapping that may not be
    // examined (another process's, without root or CAP_CHECKPOINT_RESTORE).
    struct Status {
        std::uint64_t linkCount = 0;  // 0: deleted
        bool isRegular = false;
        std::int64_t allocatedSize = 0;  // blocks * 512, saturated
    };
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The name the process opened it by. A deleted file is named as it was,
    // without the kernel's " (deleted)"; the name may hold any byte but NUL.
    std::string path;
    std::optional<Status> status;
};

// How sending a signal to a named process went.
struct SignalOutcome {
    enum class Kind {
        sent,
        skipped,  // gone, not ours to signal, or now runs under another name
        failed,   // the signal itself failed: `error` tells why
    };
    Kind kind = Kind::skipped;
    int error = 0;

    bool operator==(const SignalOutcome&) const = default;
};

// What one process may learn of the others: whether a process id is in use,
// when that process started, and which program file it runs, what files
// processes hold and what they are called. Used to tell a live application
// instance from a process id the system has handed to someone else since,
// and to find deleted files that processes keep open. A process that ends
// while it is read, or that belongs to another user, simply yields nothing.
// Implementations are safe to use from any thread.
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

    // Every process id in the table, ascending.
    virtual std::vector<int> allProcesses() const = 0;

    // The regular files the process holds open through its descriptors, each
    // with its status (descriptors opened the same file several times appear
    // once each).
    virtual std::vector<ProcessFile> openFiles(int pid) const = 0;

    // The files mapped into the process's memory, one entry per file. Only a
    // file the kernel marks deleted is examined (the others keep no status):
    // a file without links is always so marked.
    virtual std::vector<ProcessFile> mappedFiles(int pid) const = 0;

    // The process's name as a person knows it: the kernel's command name, or
    // the program file's name when the command name was cut to 15 bytes and
    // the file's name starts with it. Nothing for a process that is gone, a
    // zombie, or cannot be read.
    virtual std::optional<std::string> name(int pid) const = 0;

    // Sends `signal` when the process still runs under `name`. The process
    // is held through a pidfd between the check and the signal, so a process
    // id reused meanwhile is never hit.
    virtual SignalOutcome signal(int pid, const std::string& name, int signal) const = 0;

    // The system's table (kill and /proc).
    static const ProcessTable& system();
    // The same over another /proc (a fake one in tests). Signals and
    // liveness still go to the system's processes.
    static std::unique_ptr<ProcessTable> readingProc(std::string procRoot);
};

}  // namespace dravik
