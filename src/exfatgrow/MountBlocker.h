#pragma once

// Refuses mounts of a whole disk and its partitions from construction until
// stop() or destruction, while the resizer rewrites the disk. When the disk
// cannot be blocked, construction still succeeds and nothing is held off.
//
// Threads: made, stopped and destroyed on the resizing thread.

#include <memory>
#include <string>

#include "platform/MountBlocking.h"

namespace dravik {

class MountBlocker {
public:
    // `wholeDisk` is the disk's kernel name (diskutil's ParentWholeDisk).
    explicit MountBlocker(const std::string& wholeDisk) : m_blocking(MountBlocking::start(wholeDisk)) {}
    ~MountBlocker() { stop(); }
    MountBlocker(const MountBlocker&) = delete;
    MountBlocker& operator=(const MountBlocker&) = delete;

    // Ends the refusal; further calls do nothing.
    void stop() {
        if (m_stopped) return;
        m_stopped = true;
        m_blocking->stop();
    }

private:
    std::unique_ptr<MountBlocking> m_blocking;
    bool m_stopped = false;
};

}  // namespace dravik
