/*
 * Reports block device additions, removals and changes by listening to the kernel's uevent netlink
 * socket. A background task sleeps in poll on that socket and on an eventfd that a stop request
 * writes to. When woken by the socket it reads all waiting messages and, if one counts, posts a
 * single callback to the main executor. The task, the watcher and queued callbacks share one state
 * object, which keeps the descriptors open until the last of them lets go.
 */
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <stop_token>
#include <system_error>
#include <vector>

#include "platform/BackgroundTask.h"
#include "platform/BlockDeviceWatcher.h"
#include "platform/linux/Fd.h"

namespace dravik {

// Both a block subsystem and one of three actions must appear, in whatever order. For example
// "add@/devices/x", "ACTION=add", "SUBSYSTEM=block", separated by NULs, gives true; the same with
// ACTION=move gives false.
bool isBlockDeviceChange(std::string_view message) {
    // The kernel's header names the action and the device; udev's
    // re-broadcasts start with "libudev" and carry no '@' header.
    const std::size_t header = message.find('\0');
    if (header == std::string_view::npos || message.substr(0, header).find('@') == std::string_view::npos)
        return false;
    bool block = false;
    bool counted = false;
    std::size_t at = header + 1;
    while (at < message.size()) {
        std::size_t end = message.find('\0', at);
        // The last field may lack its NUL; it then runs to the end of the message.
        if (end == std::string_view::npos) end = message.size();
        const std::string_view field = message.substr(at, end - at);
        if (field == "SUBSYSTEM=block") block = true;
        if (field == "ACTION=add" || field == "ACTION=remove" || field == "ACTION=change") counted = true;
        at = end + 1;
    }
    return block && counted;
}

namespace {

// The kernel's multicast group of device events.
constexpr std::uint32_t kKernelEvents = 1;

// What the task and the watcher share; the descriptors close with the last owner.
struct BlockWatchState {
    Fd events;
    Fd wake;
    std::shared_ptr<MainExecutor> main;
    BlockDeviceWatcher::Changed changed;
    std::atomic<bool> alive{true};  // cleared on the main thread when the watcher goes
    std::atomic<bool> pending{false};

    BlockWatchState(int eventsFd, int wakeFd, std::shared_ptr<MainExecutor> executor, BlockDeviceWatcher::Changed onChange)
        : events(eventsFd), wake(wakeFd), main(std::move(executor)), changed(std::move(onChange)) {}

    void post(const std::shared_ptr<BlockWatchState>& self) {
        // Merges bursts: if ten events arrive before the main thread runs the closure, the first
        // posts and the other nine return here.
        if (pending.exchange(true)) return;
        main->post([self] {
            // Cleared before the callback runs, so an event arriving during it posts again.
            // Clearing it afterwards would lose that event.
            self->pending = false;
            if (self->alive) self->changed();
        });
    }
};

// Reads every message waiting; true when one of them counts. A receive
// queue that overflowed lost events, which counts too.
bool drainBlockEvents(int fd, std::vector<char>& buffer) {
    bool counted = false;
    for (;;) {
        sockaddr_nl sender{};
        iovec io{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        // MSG_DONTWAIT makes an empty queue end the loop with EAGAIN; a blocking read here would
        // not notice a stop request.
        const ssize_t got = ::recvmsg(fd, &header, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The kernel clears this error once it is reported, so the loop goes on to read the
            // messages that did fit.
            if (errno == ENOBUFS) {
                counted = true;
                continue;
            }
            return counted;  // EAGAIN: all read
        }
        // Only the kernel speaks for the devices.
        if (sender.nl_pid != 0 || (header.msg_flags & MSG_TRUNC)) continue;
        if (isBlockDeviceChange(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) counted = true;
    }
}

void watchBlockDevices(const std::shared_ptr<BlockWatchState>& state, const std::stop_token& stop) {
    // If stop was requested before this point, the callback runs right here in the constructor,
    // and the poll below returns at once.
    std::stop_callback wakeUp(stop, [&state] {
        const std::uint64_t one = 1;
        // A full counter still wakes the poll, so a failed write changes nothing.
        [[maybe_unused]] const auto written = ::write(state->wake.get(), &one, sizeof one);
    });
    std::vector<char> buffer(64 * 1024);
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{state->wake.get(), POLLIN, 0}, {state->events.get(), POLLIN, 0}};
        // There is no timeout, so only the eventfd can end an idle wait when stop is requested.
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll on the device events");
        }
        // Checked before the events, so a stop wins over waiting messages. The counter is never
        // read back, which keeps the descriptor readable.
        if (fds[0].revents) return;
        // POLLERR is included because a netlink socket signals an overflowed queue that way; the
        // receive then returns the ENOBUFS that counts as a change.
        if ((fds[1].revents & (POLLIN | POLLERR)) && drainBlockEvents(state->events.get(), buffer)) state->post(state);
    }
}

class LinuxBlockDeviceWatcher final : public BlockDeviceWatcher {
public:
    LinuxBlockDeviceWatcher(int events, int wake, std::shared_ptr<MainExecutor> main, Changed changed)
        : m_state(std::make_shared<BlockWatchState>(events, wake, std::move(main), std::move(changed))) {
        // The task captures the shared state and not `this`, so its loop never touches the watcher
        // itself.
        m_task = m_tasks.start([state = m_state](std::stop_token stop) { watchBlockDevices(state, stop); });
    }

    ~LinuxBlockDeviceWatcher() override {
        // Cancelling the task does not recall closures already posted; this flag makes them skip
        // the callback. It must be set on the main thread, or a closure could pass its check just
        // before.
        m_state->alive = false;
        m_task.cancel();
    }

private:
    std::shared_ptr<BlockWatchState> m_state;
    TaskGroup m_tasks;
    BackgroundTask m_task;
};

}  // namespace

// Returns null when the socket, the bind or the eventfd fails. Until the watcher takes them over,
// the descriptors are plain integers, so each failure path closes what was opened before it.
std::unique_ptr<BlockDeviceWatcher> BlockDeviceWatcher::system(std::shared_ptr<MainExecutor> main, Changed changed) {
    const int events = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (events < 0) return nullptr;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelEvents;
    if (::bind(events, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        ::close(events);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        ::close(events);
        return nullptr;
    }
    return std::make_unique<LinuxBlockDeviceWatcher>(events, wake, std::move(main), std::move(changed));
}

}  // namespace dravik
