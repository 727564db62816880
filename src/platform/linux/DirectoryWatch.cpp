#include "platform/DirectoryWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stop_token>
#include <utility>

#include "platform/linux/Fd.h"

namespace dravik {
namespace {

constexpr int kPollMilliseconds = 500;
constexpr std::uint32_t kArrivals = IN_MOVED_TO | IN_CLOSE_WRITE;
// On the parent: the folder itself appearing, and the folder or parent going.
constexpr std::uint32_t kParentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

struct Watcher {
    std::string folder;
    std::string parent;
    std::function<void()> changed;
    Fd inotify;
    int watch = -1;
    bool onFolder = false;

    // Points the watch at the folder when it exists, else at its parent.
    void place(bool again = true) {
        if (watch >= 0) ::inotify_rm_watch(inotify.get(), watch);
        watch = ::inotify_add_watch(inotify.get(), folder.c_str(), kArrivals | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (watch >= 0) {
            if (!onFolder) changed();
            onFolder = true;
            return;
        }
        onFolder = false;
        watch = ::inotify_add_watch(inotify.get(), parent.c_str(), kParentEvents | IN_ONLYDIR);
        // Made between the two looks: the parent's watch came too late to
        // tell, and nothing else would look again.
        if (again && watch >= 0 && ::access(folder.c_str(), F_OK) == 0) place(false);
    }

    // Reads the waiting events; true when the watch must be placed again.
    bool readEvents() {
        alignas(inotify_event) std::array<char, 4096> buffer;
        bool replace = false;
        bool arrived = false;
        for (;;) {
            const ssize_t n = ::read(inotify.get(), buffer.data(), buffer.size());
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Events of a watch already replaced (its IN_IGNORED above all) are history.
                if (event->wd != watch && !(event->mask & IN_Q_OVERFLOW)) continue;
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_Q_OVERFLOW)) replace = true;
                if (onFolder && (event->mask & kArrivals)) arrived = true;
                if (!onFolder && (event->mask & (IN_CREATE | IN_MOVED_TO))) replace = true;
            }
        }
        if (arrived) changed();
        return replace;
    }

    void run(std::stop_token stop) {
        // The stop arrives as an event, so a standing watch sleeps until a
        // file arrives: only a watch that found neither folder nor parent
        // looks again on a timer.
        const Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        const std::stop_callback onStop(stop, [fd = wake.get()] {
            const std::uint64_t one = 1;
            if (fd >= 0)
                while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
                }
        });
        place();
        while (!stop.stop_requested()) {
            pollfd descriptors[2] = {{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
            const int timeout = watch >= 0 && wake ? -1 : kPollMilliseconds;
            int ready = ::poll(descriptors, wake ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR) return;
            if (stop.stop_requested()) return;
            ready = ready > 0 && (descriptors[0].revents & POLLIN) ? 1 : 0;
            const bool replace = ready > 0 ? readEvents() : watch < 0;
            // A folder gone and made again before we looked is a new
            // appearance, and an overflow may have dropped arrivals: both
            // are reported once the folder is found.
            if (replace) onFolder = false;
            if (replace || (!onFolder && ready == 0)) place();
        }
    }
};

}  // namespace

DirectoryWatch::DirectoryWatch(std::string folder, std::function<void()> changed) {
    auto watcher = std::make_shared<Watcher>();
    watcher->parent = parentOf(folder);
    watcher->folder = std::move(folder);
    watcher->changed = std::move(changed);
    watcher->inotify = Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Without inotify the owner's poll is all there is.
    if (!watcher->inotify) return;
    m_task = m_group.start([watcher](std::stop_token stop) { watcher->run(stop); });
}

}  // namespace dravik
