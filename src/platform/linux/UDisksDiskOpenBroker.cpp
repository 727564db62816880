/*
 * Opens block devices through the UDisks2 service on the system bus, which can ask the user for
 * authorisation and passes back an open descriptor. open() keeps one bus connection between calls,
 * guarded by a mutex, and replaces it once if it turns out to be lost. attempt() does the two
 * calls: the manager resolves the device path to a block object, then that object opens the
 * device. Errors are sorted into outcomes by their D-Bus name.
 */
#include "platform/linux/UDisksDiskOpenBroker.h"

#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/SdBusThread.h"

namespace dravik {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kManagerPath = "/org/freedesktop/UDisks2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.UDisks2.Manager";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr std::string_view kNotAuthorized = "org.freedesktop.UDisks2.Error.NotAuthorized";
constexpr std::string_view kDismissed = "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed";

// An answer without a descriptor; -1 marks that there is nothing to close.
DiskOpenAnswer refusal(DiskOpenAnswer::Outcome outcome) { return {outcome, -1}; }

// A call that failed here, without an error name, is `failed`.
DiskOpenAnswer::Outcome outcomeOf(const sd_bus_error& error) {
    using O = DiskOpenAnswer::Outcome;
    const std::string_view name = error.name != nullptr ? error.name : "";
    // Has to come before the prefix test below, which matches this longer name too and would
    // report a dismissed prompt as refused.
    if (name == kDismissed) return O::dismissed;
    if (name.starts_with(kNotAuthorized)) return O::refused;
    if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return O::unavailable;
    return O::failed;
}

// A closed connection, or a local send that the peer cut off; an error the
// service answered with never counts, whatever errno sd-bus maps it to.
bool isConnectionFailure(sd_bus* bus, int result, const sd_bus_error& error) {
    // Checked first: on a closed connection the call is worth repeating whatever error it gave.
    if (sd_bus_is_open(bus) <= 0) return true;
    const std::string_view name = error.name != nullptr ? error.name : "";
    // sd-bus gives errors that arise from an errno a name starting with "System.Error.". Any other
    // name is a D-Bus error in its own right, so the connection itself worked.
    if (!name.empty() && !name.starts_with("System.Error.")) return false;
    return result == -ECONNRESET || result == -ENOTCONN || result == -EPIPE || result == -ESHUTDOWN;
}

}  // namespace

std::shared_ptr<DiskOpenBroker> DiskOpenBroker::udisks() { return std::make_shared<UDisksDiskOpenBroker>(); }

UDisksDiskOpenBroker::~UDisksDiskOpenBroker() { drop(); }

void UDisksDiskOpenBroker::drop() {
    // The call returns null, which makes the next round of open() connect anew.
    if (m_bus != nullptr) m_bus = sd_bus_flush_close_unref(m_bus);
}

DiskOpenAnswer UDisksDiskOpenBroker::open(const std::string& device, bool writable) {
    // Held for the whole call, also while the user is answering a prompt, so other callers wait.
    // It keeps drop() from closing the bus under a running attempt.
    std::lock_guard lock(m_mutex);
    // The kept connection may have died since the last call, so a lost one is replaced and tried a
    // second time. Every other answer, a refusal or dismissal included, returns at once and isn't
    // asked again.
    for (int round = 0; round < 2; ++round) {
        if (m_bus == nullptr) {
            sd_bus* bus = nullptr;
            if (sd_bus_open_system(&bus) < 0) return refusal(DiskOpenAnswer::Outcome::unavailable);
            // Lets polkit show its prompt for the call instead of refusing it.
            if (sd_bus_set_allow_interactive_authorization(bus, 1) < 0) {
                // Not yet stored in m_bus, so drop() wouldn't release it.
                sd_bus_flush_close_unref(bus);
                return refusal(DiskOpenAnswer::Outcome::unavailable);
            }
            m_bus = bus;
        }
        Attempt result = attempt(device, writable);
        if (!result.connectionLost) return result.answer;
        drop();
    }
    return refusal(DiskOpenAnswer::Outcome::unavailable);
}

UDisksDiskOpenBroker::Attempt UDisksDiskOpenBroker::attempt(const std::string& device, bool writable) {
    using O = DiskOpenAnswer::Outcome;
    std::string object;
    {
        SdBusCallResult resolved;
        // The first dictionary has one entry, "path" with the device as a string; the final 0 is
        // an empty options dictionary.
        const int r = sd_bus_call_method(m_bus, kService, kManagerPath, kManagerInterface, "ResolveDevice",
                                         &resolved.error, &resolved.reply, "a{sv}a{sv}", 1, "path", "s",
                                         device.c_str(), 0);
        if (r < 0) {
            if (isConnectionFailure(m_bus, r, resolved.error)) return {refusal(O::unavailable), true};
            return {refusal(outcomeOf(resolved.error)), false};
        }
        const char* path = nullptr;
        // The reply is an array of object paths, of which the first is taken. With an empty array
        // the read yields 0 and the device counts as failed.
        if (sd_bus_message_enter_container(resolved.reply, 'a', "o") <= 0 ||
            sd_bus_message_read(resolved.reply, "o", &path) <= 0 || path == nullptr)
            return {refusal(O::failed), false};  // no block object for the path
        // `path` points into the reply, which is released at the end of this block, hence the
        // copy.
        object = path;
    }
    SdBusCallResult opened;
    sd_bus_message* call = nullptr;
    // The message is built by hand because sd_bus_call accepts a timeout, unlike
    // sd_bus_call_method. After a failed step the later ones are skipped and `r` keeps the first
    // error.
    int r = sd_bus_message_new_method_call(m_bus, &call, kService, object.c_str(), kBlockInterface, "OpenDevice");
    if (r >= 0) r = sd_bus_message_append(call, "sa{sv}", writable ? "rw" : "r", 0);
    if (r >= 0) r = sd_bus_call(m_bus, call, kOpenTimeoutMicroseconds, &opened.error, &opened.reply);
    // Needed on success and failure alike; a null message is accepted.
    sd_bus_message_unref(call);
    if (r < 0) {
        if (isConnectionFailure(m_bus, r, opened.error)) return {refusal(O::unavailable), true};
        return {refusal(outcomeOf(opened.error)), false};
    }
    int descriptor = -1;
    if (sd_bus_message_read(opened.reply, "h", &descriptor) <= 0 || descriptor < 0) return {refusal(O::failed), false};
    // The reply owns its descriptor; ours outlives it.
    const int own = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (own < 0) return {refusal(O::failed), false};
    return {{O::opened, own}, false};
}

}  // namespace dravik
