#pragma once

#include <optional>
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

// An ext4 file system on a loop device, made from a small sparse image:
// what a real disk looks like to file handles and notifications. Needs
// root, losetup and mkfs.ext4; reason() says why it cannot be made here.
// The loop device is detached again by the destructor.
class LoopExt4 {
public:
    static std::optional<std::string> reason();
    // Makes `image` and attaches it; throws std::runtime_error naming the
    // command that failed, leaving nothing attached.
    explicit LoopExt4(std::string image);
    ~LoopExt4();
    LoopExt4(const LoopExt4&) = delete;
    LoopExt4& operator=(const LoopExt4&) = delete;

    const std::string& device() const { return m_device; }
    // Runs `body` in a forked child with the file system mounted at the
    // existing folder `path` in a mount namespace of its own.
    // kNamespaceRefused when the namespace or the mount is refused.
    int run(const std::string& path, const std::function<int()>& body) const;

private:
    std::string m_image;
    std::string m_device;
};

}  // namespace dravik::test
