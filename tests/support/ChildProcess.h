#pragma once

#include <sys/types.h>

#include <functional>

namespace dravik::test {

// fork() once every other thread sleeps: a child forked while another
// thread holds an allocator lock would spin on it forever under
// AddressSanitizer. For a child that does more than exec.
pid_t forkWhenQuiet();

// Runs `body` in a forked child and returns its exit code (128 + signal
// when it died of one). The child must report through its exit code only:
// gtest assertions in it do not reach the parent. A child still running
// after five minutes is killed and kChildTimedOut returned.
inline constexpr int kChildTimedOut = 254;
int runInChild(const std::function<int()>& body);

// The same, with the child dropped to uid/gid 65534 first: CI runs as
// root, so permission failures are shown this way.
int runAsNobody(const std::function<int()>& body);

// The same, in a private mount namespace (plus a user namespace when not
// root), so that `body` may mount tmpfs or bind mounts. Returns
// kNamespaceRefused when the system refuses the namespace.
inline constexpr int kNamespaceRefused = 77;
int runInMountNamespace(const std::function<int()>& body);

}  // namespace dravik::test
