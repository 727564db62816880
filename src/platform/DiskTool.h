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
