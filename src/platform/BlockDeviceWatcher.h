#pragma once

// Tells the main thread that a block device came, went or changed: a disk
// plugged in or out, a loop device attached or detached, a partition table
// rewritten. Unlike a mount change this also tells of a disk with nothing
// mounted on it, such as a blank one.
//
// Threads: the system watcher waits on one background task (its own
// TaskGroup) that blocks in poll() on the kernel's device-event socket and
// only posts to the MainExecutor, at most one post outstanding, so a burst
// of events reaches the main thread once. `changed` runs on the main
// thread. Destroying the watcher (on the main thread) cancels the task and
// does not wait: a post still queued then does nothing.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/MainExecutor.h"

namespace dravik {

class BlockDeviceWatcher {
public:
    using Changed = std::function<void()>;
    virtual ~BlockDeviceWatcher() = default;

    // Listens to the kernel's device events (a NETLINK_KOBJECT_UEVENT
    // socket). Nothing when the socket cannot be opened or bound (some
    // sandboxes refuse it): the caller then goes without.
    static std::unique_ptr<BlockDeviceWatcher> system(std::shared_ptr<MainExecutor> main, Changed changed);
};

// Builds a watcher that calls `changed`; how a view asks for one. May give nothing.
using BlockDeviceWatcherFactory = std::function<std::unique_ptr<BlockDeviceWatcher>(BlockDeviceWatcher::Changed)>;

// Whether one kernel event message ("action@devpath", then NUL-separated
// KEY=value fields) tells of a block device added, removed or changed.
// Messages of other subsystems, other actions (bind, move, online…) and
// anything without the kernel's header (udev's own messages) do not count.
bool isBlockDeviceChange(std::string_view message);

}  // namespace dravik
