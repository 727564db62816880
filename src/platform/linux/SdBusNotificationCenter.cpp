/*
 * Shows desktop notifications after a delay through the session bus and passes clicks on them to a
 * delegate. add stores a notification under its identifier; a timer thread sleeps until the
 * earliest is due and posts it to the bus thread, which sends it and remembers the server's id.
 * Signals from the server are matched against those ids, and a click is posted to the main
 * executor. The mutex guards what waits for its time, while what has been shown belongs to the bus
 * thread alone and needs no lock.
 */
#include "platform/linux/SdBusNotificationCenter.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/linux/SdBusThread.h"

namespace dravik {
namespace {

constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kServerInterface = "org.freedesktop.Notifications";
// The limit is 3,153,600,000 seconds, or about 3.15e18 nanoseconds, which fits in the 64 bits that
// add converts to.
constexpr double kLongestDelaySeconds = 100.0 * 365 * 24 * 3600;

// Frees a reply and clears an error when the scope ends.
struct CallResult {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Both calls accept the initial values, so a method call that failed early needs no special
    // case.
    ~CallResult() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
};

}  // namespace

// State shared by the callers, the timer thread and the bus thread. Its address is given to the
// signal handlers and to jobs on the bus thread, so it must stay in one place.
struct SdBusNotificationCenter::Impl {
    Impl(Clock& c, std::shared_ptr<MainExecutor> m, const AppActivity& a)
        : clock(c), main(std::move(m)), activity(a) {}

    // Read on the bus thread and by click jobs on the main thread, which
    // may run after the centre is gone.
    struct DelegateSlot {
        std::mutex mutex;
        NotificationCenterDelegate* delegate = nullptr;  // guarded by mutex; non-owning
        NotificationCenterDelegate* get() {
            std::lock_guard lock(mutex);
            return delegate;
        }
    };

    struct Pending {
        // In nanoseconds; UINT64_MAX when the sum would overflow.
        std::uint64_t due = 0;  // continuous clock
        std::string title;
        std::string body;
    };

    // A notification the server showed: its id there, and the unique bus
    // name of the server that gave the id, the only peer whose signals
    // about it count.
    struct Shown {
        std::uint32_t serverID = 0;
        std::string server;
    };

    Clock& clock;
    std::shared_ptr<MainExecutor> main;
    const AppActivity& activity;
    // Shared, so that a click job already posted keeps the slot alive without the rest of Impl.
    std::shared_ptr<DelegateSlot> delegate = std::make_shared<DelegateSlot>();

    std::mutex mutex;
    std::map<std::string, Pending> pending;       // guarded by mutex
    // Set only while the timer sleeps towards a due time; with nothing pending the timer waits on
    // timerChanged instead.
    std::optional<std::stop_source> timerWake;    // guarded by mutex: the timer's current sleep
    std::condition_variable_any timerChanged;

    std::map<std::string, Shown> shown;  // bus thread only

    SdBusThread bus{[this] { return open(); }, [this] { shown.clear(); }};
    // Being last, it starts when all other members exist and is destroyed first. Its destructor
    // requests a stop and joins, so the thread never meets a destroyed bus, mutex or map.
    std::jthread timer{[this](std::stop_token stop) { waitForDeliveries(stop); }};  // last

    sd_bus* open();
    NotificationAuthorizationStatus status();
    void deliver(const std::string& identifier, const Pending& notification);
    void close(const std::string& identifier);
    void pendingChanged();
    void waitForDeliveries(std::stop_token stop);
    const std::string* identifierOf(sd_bus_message* signal, std::uint32_t serverID);

    static int onActionInvoked(sd_bus_message* signal, void* self, sd_bus_error*);
    static int onNotificationClosed(sd_bus_message* signal, void* self, sd_bus_error*);
};

sd_bus* SdBusNotificationCenter::Impl::open() {
    sd_bus* connection = nullptr;
    if (sd_bus_open_user(&connection) < 0) return nullptr;
    // The null slots tie each match to the life of the connection, so there is nothing to remove
    // separately. If one step fails the whole connection is given up, as clicks or closings would
    // otherwise go unnoticed.
    if (sd_bus_set_method_call_timeout(connection, SdBusThread::kCallTimeoutMicroseconds) < 0 ||
        sd_bus_match_signal(connection, nullptr, kServerName, kServerPath, kServerInterface, "ActionInvoked",
                            &Impl::onActionInvoked, this) < 0 ||
        sd_bus_match_signal(connection, nullptr, kServerName, kServerPath, kServerInterface, "NotificationClosed",
                            &Impl::onNotificationClosed, this) < 0) {
        sd_bus_flush_close_unref(connection);
        return nullptr;
    }
    return connection;
}

// Authorized while a server owns the name or the bus can start one.
NotificationAuthorizationStatus SdBusNotificationCenter::Impl::status() {
    // Uses the connection, so it must run on the bus thread, where authorizationStatus sends it.
    sd_bus* connection = bus.connection();
    if (connection == nullptr) return NotificationAuthorizationStatus::denied;
    {
        CallResult owner;
        // sd-bus reads a boolean into an int, so a bool here would be overwritten past its end.
        int hasOwner = 0;
        if (sd_bus_call_method(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &owner.error, &owner.reply, "s", kServerName) >= 0 &&
            sd_bus_message_read(owner.reply, "b", &hasOwner) >= 0 && hasOwner)
            return NotificationAuthorizationStatus::authorized;
    }
    // No server runs at the moment, but the bus may be able to start one on the first call.
    CallResult names;
    char** activatable = nullptr;
    if (sd_bus_call_method(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", &names.error, &names.reply, "") < 0 ||
        sd_bus_message_read_strv(names.reply, &activatable) < 0)
        return NotificationAuthorizationStatus::denied;
    bool found = false;
    for (char** name = activatable; name != nullptr && *name != nullptr; ++name) {
        // The loop goes on after a match because each string, and then the array, belongs to the
        // caller and must be freed.
        found = found || std::string_view(*name) == kServerName;
        free(*name);
    }
    free(activatable);
    return found ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied;
}

// On the bus thread, once the notification's second has passed.
void SdBusNotificationCenter::Impl::deliver(const std::string& identifier, const Pending& notification) {
    // Notification servers show everything, so what the delegate would
    // keep out of sight while a window is in front is not sent at all; it
    // still replaces what was shown under its identifier.
    if (activity.isActive()) {
        // With no delegate set, nothing is presented while the application is active.
        NotificationCenterDelegate* current = delegate->get();
        if (current == nullptr || !current->presentsWhileActive(identifier)) {
            close(identifier);
            return;
        }
    }
    sd_bus* connection = bus.connection();
    if (connection == nullptr) return;
    const auto earlier = shown.find(identifier);
    // An id of 0 asks for a new notification; another value lets the server replace the one shown
    // earlier under the same identifier.
    const std::uint32_t replaces = earlier == shown.end() ? 0 : earlier->second.serverID;
    CallResult call;
    std::uint32_t serverID = 0;
    // The arguments must follow the signature exactly, as the compiler does not check them. The
    // first 2 counts strings, one action key and its label; the second counts hints, each a key, a
    // type and a value. The final -1 leaves the display time to the server.
    if (sd_bus_call_method(connection, kServerName, kServerPath, kServerInterface, "Notify", &call.error,
                           &call.reply, "susssasa{sv}i", kApplicationName, replaces, "", notification.title.c_str(),
                           notification.body.c_str(), 2, "default", "Open", 2, "desktop-entry", "s", kDesktopEntry,
                           "sound-name", "s", kSoundName, -1) < 0 ||
        sd_bus_message_read(call.reply, "u", &serverID) < 0) {
        return;  // dropped, as the platform drops a failed request
    }
    // The sender's name lives in the reply, so it is copied into the entry before call frees it.
    // identifierOf compares later signals with it.
    const char* server = sd_bus_message_get_sender(call.reply);
    shown[identifier] = Shown{serverID, server != nullptr ? server : ""};
}

// On the bus thread.
void SdBusNotificationCenter::Impl::close(const std::string& identifier) {
    const auto found = shown.find(identifier);
    if (found == shown.end()) return;
    // The id is copied because erase destroys the entry. The entry goes before the call, whatever
    // its result, so a closing signal that follows finds nothing left to do.
    const std::uint32_t serverID = found->second.serverID;
    shown.erase(found);
    sd_bus* connection = bus.connection();
    if (connection == nullptr) return;
    CallResult call;
    sd_bus_call_method(connection, kServerName, kServerPath, kServerInterface, "CloseNotification", &call.error,
                       &call.reply, "u", serverID);
}

// With mutex held.
void SdBusNotificationCenter::Impl::pendingChanged() {
    // The timer is in one of two waits, asleep until a due time or waiting for something to be
    // pending, so both are woken.
    if (timerWake) timerWake->request_stop();
    timerChanged.notify_all();
}

// The timer thread's loop. It holds the mutex except while it waits or sleeps. Notifications that
// are not yet due when the stop comes are not delivered.
void SdBusNotificationCenter::Impl::waitForDeliveries(std::stop_token stop) {
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        if (pending.empty()) {
            timerChanged.wait(lock, stop, [&] { return !pending.empty(); });
            continue;
        }
        std::uint64_t earliest = std::numeric_limits<std::uint64_t>::max();
        for (const auto& [identifier, notification] : pending) earliest = std::min(earliest, notification.due);
        std::stop_source wake;
        // The copy shares its stop state with wake, so pendingChanged can end the sleep through
        // it. It is stored before the mutex is released, so a change made just before the sleep
        // begins is not missed.
        timerWake = wake;
        lock.unlock();
        {
            // sleepUntil watches only wake, so the thread's own stop is passed on to it. If that
            // stop was requested already, the callback runs at once.
            std::stop_callback forward(stop, [&wake] { wake.request_stop(); });
            clock.sleepUntil(earliest, wake.get_token());
        }
        lock.lock();
        timerWake.reset();
        // The sleep may have ended early, so due times are compared afresh. If the earliest was
        // due at 9 s and a new one for 3 s is added at 1 s, this pass posts nothing and the next
        // one sleeps until 3 s.
        const std::uint64_t now = clock.continuousNanoseconds();
        for (auto it = pending.begin(); it != pending.end();) {
            if (it->second.due > now) {
                ++it;
                continue;
            }
            // The job takes its own copy of the identifier and the moved texts, because the entry
            // is erased right after.
            bus.post([this, identifier = it->first, notification = std::move(it->second)] {
                deliver(identifier, notification);
            });
            it = pending.erase(it);
        }
    }
}

// The identifier of a notification that `signal` speaks of, when the
// server that showed it sent the signal.
const std::string* SdBusNotificationCenter::Impl::identifierOf(sd_bus_message* signal, std::uint32_t serverID) {
    // The server's id alone is not enough, as another server may give out the same number. The
    // returned pointer refers to a key in shown and is good only until that entry is erased.
    const char* sender = sd_bus_message_get_sender(signal);
    for (const auto& [identifier, notification] : shown)
        if (notification.serverID == serverID && sender != nullptr && notification.server == sender)
            return &identifier;
    return nullptr;
}

int SdBusNotificationCenter::Impl::onActionInvoked(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto& impl = *static_cast<Impl*>(self);
    std::uint32_t serverID = 0;
    const char* action = nullptr;
    if (sd_bus_message_read(signal, "us", &serverID, &action) < 0) return 0;
    const std::string* identifier = impl.identifierOf(signal, serverID);
    if (identifier == nullptr) return 0;  // not ours, or not from the server that showed it
    // The job carries the slot and a copy of the identifier but not impl, which may be gone by
    // then. The action's name is not looked at, since deliver offers just one.
    impl.main->post([slot = impl.delegate, identifier = *identifier] {
        if (NotificationCenterDelegate* current = slot->get()) current->didReceiveResponse(identifier);
    });
    return 0;
}

int SdBusNotificationCenter::Impl::onNotificationClosed(sd_bus_message* signal, void* self, sd_bus_error*) {
    auto& impl = *static_cast<Impl*>(self);
    std::uint32_t serverID = 0;
    std::uint32_t reason = 0;
    if (sd_bus_message_read(signal, "uu", &serverID, &reason) < 0) return 0;
    // Once forgotten, the id is no longer sent as one to replace, and the next delivery under this
    // identifier asks for a new notification.
    if (const std::string* identifier = impl.identifierOf(signal, serverID)) {
        const std::string forgotten = *identifier;  // the key dies with its entry
        impl.shown.erase(forgotten);
    }
    return 0;
}

SdBusNotificationCenter::SdBusNotificationCenter(Clock& clock, std::shared_ptr<MainExecutor> main,
                                                 const AppActivity& activity)
    : m_impl(std::make_unique<Impl>(clock, std::move(main), activity)) {}

SdBusNotificationCenter::~SdBusNotificationCenter() = default;

NotificationAuthorizationStatus SdBusNotificationCenter::authorizationStatus() {
    // The connection and shown belong to the bus thread, so the question is run there and its
    // result handed back.
    return m_impl->bus.call([this] { return m_impl->status(); });
}

// There is nobody to ask for permission here, so a request gives the same answer as a query.
NotificationAuthorizationStatus SdBusNotificationCenter::requestAuthorization() { return authorizationStatus(); }

// A notification still waiting under the same identifier is replaced, its due time included. A
// delay that is not a number fails the comparison below and so gets the least delay.
void SdBusNotificationCenter::add(const std::string& identifier, const std::string& title, const std::string& body,
                                  double delaySeconds) {
    // At least a second; a delay past a century is as good as never.
    const double seconds = delaySeconds > kLeastNotificationDelay ? std::min(delaySeconds, kLongestDelaySeconds)
                                                                  : kLeastNotificationDelay;
    const auto delay = static_cast<std::uint64_t>(seconds * 1e9);
    const std::uint64_t now = m_impl->clock.continuousNanoseconds();
    // The subtraction tests for overflow without causing it; a due time past the range becomes the
    // largest value instead of wrapping to one long past.
    const std::uint64_t due = now > UINT64_MAX - delay ? UINT64_MAX : now + delay;
    std::lock_guard lock(m_impl->mutex);
    m_impl->pending[identifier] = Impl::Pending{due, title, body};
    m_impl->pendingChanged();
}

void SdBusNotificationCenter::removePending(const std::vector<std::string>& identifiers) {
    std::lock_guard lock(m_impl->mutex);
    for (const auto& identifier : identifiers) m_impl->pending.erase(identifier);
    // Waking the timer makes it choose its next due time without the removed entries. A
    // notification already posted to the bus thread is no longer pending and is still shown.
    m_impl->pendingChanged();
}

void SdBusNotificationCenter::removeDelivered(const std::vector<std::string>& identifiers) {
    // shown may be touched only on the bus thread. close ignores identifiers that are not shown,
    // so unknown and repeated ones do no harm.
    m_impl->bus.call([this, &identifiers] {
        for (const auto& identifier : identifiers) m_impl->close(identifier);
    });
}

void SdBusNotificationCenter::setDelegate(NotificationCenterDelegate* delegate) {
    // Click jobs read the slot when they run, so one posted earlier reaches the new delegate, or
    // does nothing if that is null.
    std::lock_guard lock(m_impl->delegate->mutex);
    m_impl->delegate->delegate = delegate;
}

}  // namespace dravik
