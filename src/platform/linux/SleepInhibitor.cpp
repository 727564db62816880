/*
 * Takes an inhibitor lock from logind over the system bus and keeps it as long as the object
 * lives: the lock lasts while the descriptor is open, and the destructor closes it. hold() returns
 * an object even when the bus or the lock is refused; its descriptor is then -1 and nothing is
 * inhibited.
 */
#include "platform/SleepInhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace dravik {
namespace {

constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

}  // namespace

SleepInhibitor::~SleepInhibitor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

std::unique_ptr<SleepInhibitor> SleepInhibitor::hold(const std::string& reason) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return std::unique_ptr<SleepInhibitor>(new SleepInhibitor(-1));
    sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int descriptor = -1;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "Inhibit", &error, &reply, "ssss", kWhat, kWho, reason.c_str(), kMode) >= 0) {
        int received = -1;
        // The reply's descriptor belongs to the message; keep a copy of our own.
        if (sd_bus_message_read(reply, "h", &received) > 0 && received >= 0)
            descriptor = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    // This closes the message's descriptor but not the copy, so the lock outlives both reply and
    // connection.
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return std::unique_ptr<SleepInhibitor>(new SleepInhibitor(descriptor));
}

}  // namespace dravik
