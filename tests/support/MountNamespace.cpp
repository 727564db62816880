#include "MountNamespace.h"

#include <sys/mount.h>

namespace dravik::test {

bool mountTmpfs(const std::string& path) {
    return ::mount("dravik-test", path.c_str(), "tmpfs", 0, "size=8m") == 0;
}

int runOnOwnTmpfs(const std::string& path, const std::function<int()>& body) {
    return runInMountNamespace([&] { return mountTmpfs(path) ? body() : kNamespaceRefused; });
}

}  // namespace dravik::test
