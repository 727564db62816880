#pragma once

#include <string>

#include "ChildProcess.h"

namespace dravik::test {

// Mounts a fresh tmpfs at `path`; false on failure. Use it inside
// runInMountNamespace() so the machine's mounts are never touched.
bool mountTmpfs(const std::string& path);

}  // namespace dravik::test
