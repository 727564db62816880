#pragma once

#include <functional>
#include <optional>
#include <string>

namespace dravik::test {

// Runs `body` in a forked child that has its own mount namespace, so that it
// may mount file systems without touching the machine. Answers the child's
// exit code (body's return value; 0 for success), or nothing when the system
// refuses a namespace (the caller then skips). GoogleTest checks do not work
// inside the child: return a distinct code per failed check instead, and
// kMountRefused when a mount the test needs is refused.
inline constexpr int kMountRefused = 77;
std::optional<int> runInMountNamespace(const std::function<int()>& body);

// Mounts a fresh tmpfs at `path` (inside such a child); false on failure.
bool mountTmpfs(const std::string& path);

}  // namespace dravik::test
