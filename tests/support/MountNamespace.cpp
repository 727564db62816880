#include "MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dravik::test {

std::optional<int> runInMountNamespace(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(kMountRefused);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kMountRefused);
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 255;
    if (WEXITSTATUS(status) == kMountRefused) return std::nullopt;
    return WEXITSTATUS(status);
}

bool mountTmpfs(const std::string& path) {
    return ::mount("dravik-test", path.c_str(), "tmpfs", 0, "size=8m") == 0;
}

}  // namespace dravik::test
