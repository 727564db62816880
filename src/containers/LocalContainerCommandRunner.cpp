#include "containers/LocalContainerCommandRunner.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "containers/ContainerStorageError.h"
#include "core/TextRules.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/ScratchFolder.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

std::uint64_t deadlineAfter(std::uint64_t start, double seconds) {
    if (!(seconds > 0)) return start;  // zero, negative or not a number: no time at all
    const double ns = seconds * 1e9;
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - start;
    if (ns >= static_cast<double>(room)) return std::numeric_limits<std::uint64_t>::max();
    return start + static_cast<std::uint64_t>(ns);
}

}  // namespace

LocalContainerCommandRunner::LocalContainerCommandRunner() : LocalContainerCommandRunner(ProcessRunner::system()) {}

LocalContainerCommandRunner::LocalContainerCommandRunner(ProcessRunner& processes,
                                                         std::chrono::nanoseconds checkInterval)
    : m_processes(&processes), m_checkInterval(checkInterval) {}

ContainerCommandResult LocalContainerCommandRunner::run(const std::string& executable,
                                                        const std::vector<std::string>& arguments, double timeout,
                                                        std::stop_token stop) {
    // Destroyed in reverse order on every way out: the child (stopped if
    // still running), then the output file, then the folder.
    ScratchFolder folder(Paths::temporaryDirectory(), kFolderPrefix + Uuid::random().string());
    OpenFile output = folder.createFile("output", 0600);

    ProcessLaunch launch;
    launch.executable = executable;
    launch.arguments = arguments;
    launch.environment = {"HOME=" + Paths::home(), std::string("PATH=") + kSearchPath, "LC_ALL=C"};
    ChildProcess child = m_processes->start(launch, output.descriptor());

    // The deadline is on the continuous clock: a change of the wall clock
    // neither cuts a command short nor lets it run on.
    Clock& clock = Clock::system();
    const std::uint64_t deadline = deadlineAfter(clock.continuousNanoseconds(), timeout);
    StopWakeup wakeup(std::move(stop));
    auto overLimit = [&] {
        auto size = output.size();  // a failed fstat counts as within the limit
        return size && *size > kOutputLimit;
    };

    bool interrupted = false;
    while (!child.hasExited()) {
        if (clock.continuousNanoseconds() >= deadline || wakeup.requested() || overLimit()) {
            interrupted = true;
            child.terminate();
            break;
        }
        child.waitForExit(m_checkInterval, &wakeup);
    }
    std::int32_t status = 0;
    if (!interrupted) {
        const ExitStatus exit = child.reap();
        status = exit.value;
    }

    if (overLimit()) throw ContainerStorageError(kTooMuchOutput);
    if (interrupted) throw ContainerStorageError(kInterrupted);
    bool truncated = false;
    std::string bytes = folder.readFile("output", static_cast<std::size_t>(kOutputLimit), &truncated);
    // A grandchild may have written on after the check above.
    if (truncated) throw ContainerStorageError(kTooMuchOutput);
    return ContainerCommandResult{status, repairedUTF8(bytes)};
}

}  // namespace dravik
