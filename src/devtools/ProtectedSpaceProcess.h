#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Processes.h"

namespace dravik {

// The child processes of a protected-space measurement. Every function
// blocks its caller until the child has ended; call them off the main thread.
namespace ProtectedSpaceProcess {

// Asks for an administrator's password through polkit's own prompt.
inline constexpr std::string_view kAdminLauncher = "/usr/bin/pkexec";
inline constexpr std::string_view kDu = "/usr/bin/du";
// pkexec's status when the person dismissed the prompt.
inline constexpr int kPromptDismissed = 126;

struct Result {
    std::int32_t status = 0;  // the exit status; 128 + the signal for one that ended the child
    std::string output;
    std::string errors;  // empty unless captured
};

// Runs the program with standard input from /dev/null and returns its
// status and output. Throws PosixError when it cannot be started, and
// CancellationError once `stop` ended it (its result is dropped: a child
// running as root may not even be ours to stop).
Result run(const std::string& executable, const std::vector<std::string>& arguments, bool capturesErrors,
           std::stop_token stop, ProcessRunner& runner = ProcessRunner::system());

// Runs `command` through /bin/sh as the administrator and returns its
// standard output. Throws ProtectedSpaceError: `cancelled` when the prompt
// was dismissed, `failed` for any other non-zero status; PosixError when
// the launcher cannot be started.
std::string runAsAdmin(const std::string& command, const std::string& launcher = std::string(kAdminLauncher),
                       std::stop_token stop = {});

// Runs du as the person and returns its standard output whatever its status
// (it fails on folders it cannot read but prints the other totals).
std::string runAsUser(const std::vector<std::string>& arguments, std::stop_token stop,
                      const std::string& du = std::string(kDu));

}  // namespace ProtectedSpaceProcess
}  // namespace dravik
