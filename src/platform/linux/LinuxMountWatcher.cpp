/*
 * Tells the main thread when the mount table or the folder of volume labels changes. A background
 * task sleeps in poll on three descriptors: an eventfd for stopping, the mount table and an
 * inotify watch. A change is posted to the main executor, where the callback runs unless the
 * watcher is gone. Task, watcher and queued posts share one state object, so its descriptors
 * outlive whichever of them ends first.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stop_token>
#include <system_error>

#include "platform/BackgroundTask.h"
#include "platform/MountWatcher.h"

namespace dravik {
namespace {

constexpr const char* kMountTable = "/proc/self/mountinfo";
constexpr const char* kLabelFolder = "/dev/disk/by-label";

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// What the task and the watcher share; the descriptors close with the last owner.
struct WatchState {
    Descriptor mounts;
    Descriptor labels;
    Descriptor wake;
    std::shared_ptr<MainExecutor> main;
    MountWatcher::Changed changed;
    std::atomic<bool> alive{true};  // cleared on the main thread when the watcher goes
    // True while a post waits on the main thread; a burst of changes then ends in one callback.
    std::atomic<bool> pending{false};

    WatchState(int mountsFd, int labelsFd, int wakeFd, std::shared_ptr<MainExecutor> executor,
               MountWatcher::Changed onChange)
        : mounts(mountsFd), labels(labelsFd), wake(wakeFd), main(std::move(executor)), changed(std::move(onChange)) {}

    // `self` is captured by the queued lambda and keeps this state alive until it has run, even
    // after the watcher is gone.
    void post(const std::shared_ptr<WatchState>& self) {
        if (pending.exchange(true)) return;
        main->post([self] {
            // Cleared before the callback, so a change that arrives while it runs posts again and
            // isn't lost.
            self->pending = false;
            if (self->alive) self->changed();
        });
    }
};

// Empties the non-blocking inotify queue and discards the events; left unread, they would make
// every later poll return at once.
void drain(int fd) {
    alignas(inotify_event) char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

void watch(const std::shared_ptr<WatchState>& state, const std::stop_token& stop) {
    std::stop_callback wakeUp(stop, [&state] {
        const std::uint64_t one = 1;
        // A full counter still wakes the poll, so a failed write changes nothing.
        [[maybe_unused]] const auto written = ::write(state->wake.get(), &one, sizeof one);
    });
    while (!stop.stop_requested()) {
        // Without a label watch only two entries are polled, and the third keeps its zero revents.
        // The mount table needs no read: the kernel flags each change once with POLLPRI and
        // POLLERR.
        pollfd fds[3] = {{state->wake.get(), POLLIN, 0},
                         {state->mounts.get(), POLLPRI, 0},
                         {state->labels.get(), POLLIN, 0}};
        const int ready = ::poll(fds, state->labels.get() >= 0 ? 3 : 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll on the mount table");
        }
        // Stop comes before any change seen in the same round. The eventfd is never read, so it
        // stays readable.
        if (fds[0].revents) return;
        bool changed = (fds[1].revents & (POLLPRI | POLLERR)) != 0;
        if (fds[2].revents & POLLIN) {
            drain(state->labels.get());
            changed = true;
        }
        if (changed) state->post(state);
    }
}

class LinuxMountWatcher final : public MountWatcher {
public:
    LinuxMountWatcher(std::shared_ptr<MainExecutor> main, Changed changed) {
        const int mounts = ::open(kMountTable, O_RDONLY | O_CLOEXEC);
        if (mounts < 0) throw std::system_error(errno, std::generic_category(), kMountTable);
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            const int error = errno;
            ::close(mounts);
            throw std::system_error(error, std::generic_category(), "eventfd");
        }
        int labels = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (labels >= 0 &&
            ::inotify_add_watch(labels, kLabelFolder, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO) < 0) {
            ::close(labels);  // no label folder (containers, some systems): mounts alone
            labels = -1;
        }
        m_state = std::make_shared<WatchState>(mounts, labels, wake, std::move(main), std::move(changed));
        m_task = m_tasks.start([state = m_state](std::stop_token stop) { watch(state, stop); });
    }

    ~LinuxMountWatcher() override {
        // Cleared before the task is cancelled, so a post still queued on the main thread skips
        // the callback.
        m_state->alive = false;
        m_task.cancel();
        // The watch never waits for the main thread, and its poll wakes at
        // once: nothing of it runs once the watcher is gone.
        m_task.wait();
    }

private:
    std::shared_ptr<WatchState> m_state;
    TaskGroup m_tasks;
    BackgroundTask m_task;
};

}  // namespace

std::unique_ptr<MountWatcher> MountWatcher::system(std::shared_ptr<MainExecutor> main, Changed changed) {
    return std::make_unique<LinuxMountWatcher>(std::move(main), std::move(changed));
}

}  // namespace dravik
