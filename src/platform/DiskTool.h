#pragma once

// The disk tool: one program run to its end with its output collected, for
// the disk layer's one runner of the system's disk utility. Other programs
// are started through ProcessRunner (platform/Processes.h).
//
// Threads: run() may be called from any number of threads at once; it
// blocks its caller until the program has ended, so callers keep it off the
// main thread.

#include <optional>
#include <string>
#include <vector>

namespace dravik {

class ProcessRunner;

// What to start for a run that another runner drives itself (on a
// pseudo-terminal, say): the whole argument vector, or why this tool cannot
// hand one over.
struct DiskToolLaunch {
    std::vector<std::string> argv;  // executable first; empty when refused
    std::string refusal;            // a sentence for the person; empty when argv is set

    bool operator==(const DiskToolLaunch&) const = default;
};

// What a disk tool can change, so that screens offer only that. The Mac's
// disk utility does everything; the Linux stand-in makes, renames and
// repairs only exFAT and FAT32 volumes and has none of the Mac's formats.
struct DiskToolSupport {
    // Making APFS and Mac OS Extended volumes, APFS containers and their
    // volumes, resizing and converting in place.
    bool macFormats = true;
    // Renaming and repairing file systems other than exFAT and FAT32.
    bool otherFileSystems = true;

    static constexpr DiskToolSupport everything() { return {true, true}; }
    static constexpr DiskToolSupport exFATAndFAT32Only() { return {false, false}; }
    bool operator==(const DiskToolSupport&) const = default;
};

struct DiskToolResult {
    int status = 0;      // the exit code, or 128 + the number of the signal that ended it
    std::string output;  // standard output and error together, in the order written, as bytes
};

class DiskTool {
public:
    virtual ~DiskTool() = default;

    // Runs `executable` (an absolute path) with `arguments`, in this
    // process's environment and working folder. `input`, when given, is
    // written to its standard input, which is then closed; otherwise the
    // standard input is empty. No time limit. Throws PosixError (naming the
    // executable) when the program cannot be started, and EFBIG when it
    // prints more than 64 MiB.
    virtual DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                               const std::optional<std::string>& input) = 0;

    // The program that would run `executable` with `arguments`, for a
    // caller that starts it itself. By default exactly that program.
    virtual DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments);

    // What the tool's disk verbs can change; by default everything.
    virtual DiskToolSupport support() const { return DiskToolSupport::everything(); }

    // The disk utility's stand-in over ProcessRunner::system() (LinuxDiskTool).
    static DiskTool& system();
};

// The disk tool over a given process runner.
class ProcessDiskTool final : public DiskTool {
public:
    explicit ProcessDiskTool(ProcessRunner& runner) : m_runner(runner) {}

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;

private:
    ProcessRunner& m_runner;  // not owned; outlives the tool
};

}  // namespace dravik
