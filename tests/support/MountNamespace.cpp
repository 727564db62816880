/*
 * Gives tests a file system of their own, either a small tmpfs or ext4 on a loop device backed by
 * an image file. Both are mounted inside the child that runInMountNamespace() starts, where the
 * test body then runs. A LoopExt4 attaches its device once, on construction, and each run() mounts
 * that same device, so what one run writes is there for the next.
 */
#include "MountNamespace.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "LoopDisk.h"
#include "platform/Processes.h"

namespace dravik::test {

bool mountTmpfs(const std::string& path) {
    return ::mount("dravik-test", path.c_str(), "tmpfs", 0, "size=8m") == 0;
}

int runOnOwnTmpfs(const std::string& path, const std::function<int()>& body) {
    return runInMountNamespace([&] { return mountTmpfs(path) ? body() : kNamespaceRefused; });
}

std::optional<std::string> LoopExt4::reason() {
    if (::geteuid() != 0) return "loop devices need root";
    const char* path = std::getenv("PATH");
    // The sbin folders are added because losetup and mkfs.ext4 often live there, while PATH may
    // leave them out.
    const std::string search = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    for (const char* program : {"truncate", "losetup", "mkfs.ext4"})
        if (!findExecutable(program, search)) return std::string(program) + " is not installed";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0) return "there is no /dev/loop-control";
    return std::nullopt;
}

LoopExt4::LoopExt4(std::string image) : m_image(std::move(image)) {
    // Attaching comes last because the destructor does not run when a constructor throws: a
    // failure in an earlier command leaves no device behind.
    runOrThrow({"truncate", "-s", "64M", m_image});
    runOrThrow({"mkfs.ext4", "-q", "-F", "-m", "0", m_image});
    m_device = runOrThrow({"losetup", "-f", "--show", m_image});
    while (!m_device.empty() && (m_device.back() == '\n' || m_device.back() == ' ')) m_device.pop_back();
}

LoopExt4::~LoopExt4() {
    try {
        runOrThrow({"losetup", "-d", m_device});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "LoopExt4: %s\n", error.what());  // teardown must not throw
    }
}

int LoopExt4::run(const std::string& path, const std::function<int()>& body) const {
    return runInMountNamespace([&] {
        if (::mount(m_device.c_str(), path.c_str(), "ext4", 0, nullptr) != 0) return kNamespaceRefused;
        return body();
    });
}

}  // namespace dravik::test
