#pragma once

// Tells the main thread that a volume was mounted, unmounted or given a new
// name, so the volume list can be read again.
//
// Threads: the system watcher waits on one background task (its own
// TaskGroup) that blocks in poll() on the mount table and the label folder
// and only posts to the MainExecutor, at most one post outstanding, so a
// burst of changes reaches the main thread once. `changed` runs on the main
// thread. Destroying the watcher (on the main thread) cancels the task and
// does not wait: a post still queued then does nothing.

#include <functional>
#include <memory>

#include "platform/MainExecutor.h"

namespace dravik {

class MountWatcher {
public:
    using Changed = std::function<void()>;
    virtual ~MountWatcher() = default;

    // Watches /proc/self/mountinfo (mounts and unmounts) and
    // /dev/disk/by-label (relabels; skipped where the folder is missing).
    // Throws std::system_error when the mount table cannot be watched.
    static std::unique_ptr<MountWatcher> system(std::shared_ptr<MainExecutor> main, Changed changed);
};

// Builds a watcher that calls `changed`; how a view asks for one.
using MountWatcherFactory = std::function<std::unique_ptr<MountWatcher>(MountWatcher::Changed changed)>;

}  // namespace dravik
