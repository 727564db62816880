/*
 * Serves the power profile and session idle state as bus properties whose values a test can change
 * at any time. Property getters read the shared state under a mutex, and the setters write it
 * under the same one. To go silent, a task parks the bus thread on a condition variable until
 * destruction, while the setters keep working.
 */
#include "FakeIdleServices.h"

#include <systemd/sd-bus.h>

#include <condition_variable>
#include <mutex>

#include "FakeBusService.h"
#include "platform/linux/SdBusThread.h"

namespace dravik::test {

struct FakeIdleServices::Impl {
    mutable std::mutex mutex;
    // Signals both changes: `holding` turning true, for stopAnswering(), and `answering` turning
    // true, for the parked bus thread.
    std::condition_variable released;
    std::string profile = "balanced";   // guarded by mutex
    bool idleHint = false;              // guarded by mutex
    std::uint64_t idleSince = 0;        // guarded by mutex
    bool answering = true;              // guarded by mutex
    bool holding = false;               // guarded by mutex: the bus thread is held

    SdBusThread bus{[this] { return open(); }};

    // Runs before the members are destroyed, so a parked bus thread is let go before `bus` is torn
    // down. Without this the parked task would wait for ever.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            answering = true;
        }
        released.notify_all();
    }

    sd_bus* open() {
        static const sd_bus_vtable powerProfiles[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("ActiveProfile", "s", &Impl::getProfile, 0, 0),
            SD_BUS_VTABLE_END,
        };
        static const sd_bus_vtable session[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_PROPERTY("IdleHint", "b", &Impl::getIdleHint, 0, 0),
            SD_BUS_PROPERTY("IdleSinceHintMonotonic", "t", &Impl::getIdleSince, 0, 0),
            SD_BUS_VTABLE_END,
        };
        return openFakeService({"net.hadess.PowerProfiles", "org.freedesktop.login1"},
                               {{"/net/hadess/PowerProfiles", "net.hadess.PowerProfiles", powerProfiles},
                                {"/org/freedesktop/login1/session/auto", "org.freedesktop.login1.Session", session}},
                               this);
    }

    static int getProfile(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                          sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        std::lock_guard lock(impl.mutex);
        // The lock covers the append because c_str() points into `profile`, which a setter may
        // replace; the message takes its own copy.
        return sd_bus_message_append(reply, "s", impl.profile.c_str());
    }
    static int getIdleHint(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                           sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        std::lock_guard lock(impl.mutex);
        // sd-bus takes a "b" argument as an int.
        return sd_bus_message_append(reply, "b", static_cast<int>(impl.idleHint));
    }
    static int getIdleSince(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                            sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        std::lock_guard lock(impl.mutex);
        return sd_bus_message_append(reply, "t", impl.idleSince);
    }
};

FakeIdleServices::FakeIdleServices() : m_impl(std::make_unique<Impl>()) {
    test::serving(m_impl->bus);
}

FakeIdleServices::~FakeIdleServices() = default;

bool FakeIdleServices::serving() const {
    return test::serving(m_impl->bus);
}

void FakeIdleServices::setActiveProfile(const std::string& profile) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->profile = profile;
}

// Both values change under one lock, but a client fetching them with two separate property reads
// can still get one from before the change and one from after.
void FakeIdleServices::setSessionIdle(bool idleHint, std::uint64_t sinceMonotonicMicroseconds) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->idleHint = idleHint;
    m_impl->idleSince = sinceMonotonicMicroseconds;
}

void FakeIdleServices::stopAnswering() {
    {
        std::lock_guard lock(m_impl->mutex);
        // Must be set before the task runs, or its wait would find `answering` true and end at
        // once.
        m_impl->answering = false;
    }
    // Holds the bus thread, so nothing on the connection is read or answered;
    // returns once it is held, since a call that reached the thread before
    // the hold would still be answered.
    m_impl->bus.post([impl = m_impl.get()] {
        std::unique_lock lock(impl->mutex);
        impl->holding = true;
        impl->released.notify_all();
        // Waiting gives up the mutex, which lets stopAnswering() see `holding` and the setters go
        // on.
        impl->released.wait(lock, [impl] { return impl->answering; });
    });
    std::unique_lock lock(m_impl->mutex);
    m_impl->released.wait(lock, [this] { return m_impl->holding; });
}

}  // namespace dravik::test
