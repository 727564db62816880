#pragma once

#include <string>

#include "ChildProcess.h"

namespace dravik::test {

// Mounts a fresh tmpfs at `path`; false on failure. Use it inside
// runInMountNamespace() so the machine's mounts are never touched.
bool mountTmpfs(const std::string& path);

// Runs `body` in a forked child (see runInMountNamespace) with a fresh
// tmpfs mounted at the existing folder `path`: a file system on which only
// the child changes anything. kNamespaceRefused when either is refused.
int runOnOwnTmpfs(const std::string& path, const std::function<int()>& body);

}  // namespace dravik::test
