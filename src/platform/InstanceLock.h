#pragma once

// One running application per person: the first start holds an flock on
// "instance.lock" in a private runtime folder and listens on
// "instance.socket" beside it; later starts find the lock taken, hand their
// request to the first through the socket and end.
//
// Threads: an InstanceLock belongs to the main thread.

#include <optional>
#include <string>

namespace dravik {

class InstanceLock {
public:
    static constexpr const char* kFolderName = "lk.norvane.dravik";
    static constexpr const char* kLockName = "instance.lock";
    static constexpr const char* kSocketName = "instance.socket";

    // The runtime folder: "$XDG_RUNTIME_DIR/lk.norvane.dravik" when the
    // variable holds an absolute path to a real folder (not a link) that this
    // user owns; else "lk.norvane.dravik-<uid>" in the temporary folder.
    // Created with mode 0700 when missing; a folder of ours with a wider mode
    // is narrowed. Throws PosixError when the entry is a link, not a folder
    // or owned by someone else (a shared temporary folder may hold a trap).
    static std::string folder();

    // Takes the lock in `folder` without waiting; nothing when another
    // process holds it. A lock file left by a crashed process holds no lock
    // and is simply taken. Throws PosixError when the lock file cannot be
    // opened.
    static std::optional<InstanceLock> tryAcquire(const std::string& folder);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() { release(); }

    const std::string& folderPath() const { return m_folder; }
    std::string socketPath() const { return m_folder + "/" + kSocketName; }
    bool isHeld() const { return m_descriptor >= 0; }
    // Drops the lock; a later start may take it from then on.
    void release();

private:
    InstanceLock(std::string folder, int descriptor) : m_folder(std::move(folder)), m_descriptor(descriptor) {}

    std::string m_folder;
    int m_descriptor = -1;
};

}  // namespace dravik
