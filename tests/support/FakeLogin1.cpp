/*
 * Answers inhibitor requests with real descriptors and lets a test watch how long the caller keeps
 * them. For each call parsed, a pipe is made: the write end goes out in the reply and the read end
 * stays here under the call's index. End of file on the read end then means that the lock was
 * released.
 */
#include "FakeLogin1.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/linux/Fd.h"
#include "FakeBusService.h"
#include "platform/linux/SdBusThread.h"

namespace dravik::test {
namespace {

constexpr const char* kName = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";

// True once the pipe's write ends are all closed (the read end sees its end).
bool released(int readEnd, int milliseconds) {
    pollfd p{readEnd, POLLIN, 0};
    // A timeout means a writer is still there. With 0 milliseconds this asks without waiting. When
    // the last writer closes, poll wakes and read returns 0.
    if (::poll(&p, 1, milliseconds) <= 0) return false;
    char byte;
    return ::read(readEnd, &byte, 1) == 0;
}

}  // namespace

struct FakeLogin1::Impl {
    std::string refuseWith;
    mutable std::mutex mutex;
    std::vector<Call> calls;   // guarded by mutex
    std::vector<Fd> readEnds;  // guarded by mutex; one per call, closed when refused

    SdBusThread bus{[this] { return open(); }};

    sd_bus* open() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Inhibit", "ssss", "h", &Impl::onInhibit, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        return openFakeService({kName}, {{kPath, kInterface, vtable}}, this);
    }

    static int onInhibit(sd_bus_message* m, void* self, sd_bus_error* error) {
        auto& impl = *static_cast<Impl*>(self);
        const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
        if (int r = sd_bus_message_read(m, "ssss", &what, &who, &why, &mode); r < 0) return r;
        int ends[2];
        // Close-on-exec keeps the ends out of programs the test starts; an inherited write end
        // would make a released lock look held.
        if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
        Fd readEnd(ends[0]);
        Fd writeEnd(ends[1]);
        {
            std::lock_guard lock(impl.mutex);
            impl.calls.push_back({what, who, why, mode});
            // Pushed under the same lock as the call, so one index fits both vectors.
            impl.readEnds.push_back(std::move(readEnd));
        }
        // A refused call is recorded too. Its write end closes on return without having been sent,
        // so isHeld() is false for it.
        if (!impl.refuseWith.empty()) return sd_bus_error_set(error, impl.refuseWith.c_str(), "refused");
        // The reply carries its own copy; ours closes when this returns.
        return sd_bus_reply_method_return(m, "h", writeEnd.get());
    }
};

FakeLogin1::FakeLogin1(std::string refuseWith) : m_impl(std::make_unique<Impl>()) {
    m_impl->refuseWith = std::move(refuseWith);
    test::serving(m_impl->bus);
}

FakeLogin1::~FakeLogin1() = default;

bool FakeLogin1::serving() const {
    return test::serving(m_impl->bus);
}

std::vector<FakeLogin1::Call> FakeLogin1::calls() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->calls;
}

bool FakeLogin1::waitUntilReleased(std::size_t index, int seconds) const {
    int readEnd;
    {
        std::lock_guard lock(m_impl->mutex);
        // Throws std::out_of_range when there was no such call. The lock is dropped before
        // polling, so a long wait does not block onInhibit(); the descriptor stays open because
        // `readEnds` is not shrunk.
        readEnd = m_impl->readEnds.at(index).get();
    }
    return released(readEnd, seconds * 1000);
}

bool FakeLogin1::isHeld(std::size_t index) const {
    int readEnd;
    {
        std::lock_guard lock(m_impl->mutex);
        readEnd = m_impl->readEnds.at(index).get();
    }
    return !released(readEnd, 0);
}

}  // namespace dravik::test
