#pragma once

#include <functional>

namespace dravik::test {

// Runs `body` in a forked child and returns its exit code (128 + signal
// when it died of one). The child must report through its exit code only:
// gtest assertions in it do not reach the parent.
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
