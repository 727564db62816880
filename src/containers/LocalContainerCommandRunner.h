#pragma once

#include <chrono>
#include <cstdint>

#include "containers/ContainerCommandRunning.h"

namespace dravik {

class ProcessRunner;

// Runs the program as a child process whose standard output and error go
// to one file in a private folder ("tessik-container-" and a new UUID in the
// temporary folder), read once at the end. The folder and its file are gone
// again on every way out. The child sees exactly HOME, PATH and LC_ALL.
// Stopping it (time-out, cancellation, output past the limit) ends its whole
// process group: SIGTERM, SIGKILL 2 s later.
//
// Threads: stateless; any number of runs may go on at once from any threads.
class LocalContainerCommandRunner final : public ContainerCommandRunning {
public:
    static constexpr const char* kFolderPrefix = "tessik-container-";
    static constexpr const char* kSearchPath = "/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin";
    static constexpr std::int64_t kOutputLimit = 67'108'864;
    static constexpr const char* kTooMuchOutput =
        "The container command produced too much output. Refresh before trying again.";
    static constexpr const char* kInterrupted =
        "The container operation timed out or was interrupted. Refresh before trying again.";

    // How often the time-out and the output's size are checked while a
    // child runs; a stop request wakes the wait at once.
    static constexpr std::chrono::milliseconds kCheckInterval{50};

    // The system's process runner.
    LocalContainerCommandRunner();
    // Non-owning: `processes` outlives the runner.
    explicit LocalContainerCommandRunner(ProcessRunner& processes,
                                         std::chrono::nanoseconds checkInterval = kCheckInterval);

    ContainerCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                               double timeout, std::stop_token stop) override;

private:
    ProcessRunner* m_processes;
    std::chrono::nanoseconds m_checkInterval;
};

}  // namespace dravik
