/*
 * Plays the desktop's notification service: it parses and records calls, gives out ids and sends
 * the signals a client listens for. Calls are handled on the bus thread, which alone touches the
 * id counter, while the records and the failure switch are shared with the test under a mutex.
 * Clicks go the other way, from the test through the bus thread to the client.
 */
#include "FakeNotificationServer.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "FakeBusService.h"
#include "platform/linux/SdBusThread.h"

namespace dravik::test {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

}  // namespace

struct FakeNotificationServer::Impl {
    mutable std::mutex mutex;
    std::vector<Notify> notifies;       // guarded by mutex
    std::vector<std::uint32_t> closed;  // guarded by mutex
    bool failing = false;               // guarded by mutex
    std::uint32_t lastID = 0;           // bus thread only

    SdBusThread bus{[this] { return open(); }};

    sd_bus* open() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &Impl::onNotify, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("CloseNotification", "u", "", &Impl::onClose, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL("ActionInvoked", "us", 0),
            SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
            SD_BUS_VTABLE_END,
        };
        return openFakeService({kName}, {{kPath, kInterface, vtable}}, this);
    }

    // Takes the mutex itself, so it must not be called with the mutex held.
    bool isFailing() const {
        std::lock_guard lock(mutex);
        return failing;
    }

    static int onNotify(sd_bus_message* m, void* self, sd_bus_error* error) {
        auto& impl = *static_cast<Impl*>(self);
        Notify call;
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        char** actions = nullptr;
        // Arguments have to be read in the order of the signature. The strings point into the
        // message and are copied into `call` below.
        int r = sd_bus_message_read(m, "susss", &app, &call.replacesID, &icon, &summary, &body);
        if (r < 0 || (r = sd_bus_message_read_strv(m, &actions)) < 0) return r;
        call.appName = app;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        for (char** a = actions; a != nullptr && *a != nullptr; ++a) {
            call.actions.emplace_back(*a);
            free(*a);
        }
        free(actions);
        if ((r = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return r;
        // A positive result means an entry was entered, 0 the end of the array, and a negative one
        // an error, which is checked after the loop.
        while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* contents = nullptr;
            if ((r = sd_bus_message_read(m, "s", &key)) < 0 ||
                (r = sd_bus_message_peek_type(m, nullptr, &contents)) < 0)
                return r;
            // Inside a variant, `contents` is the signature of its value. A hint holding text
            // ("s") is kept; one holding a byte or a boolean is skipped whole, so that the entry
            // can be left.
            if (contents != nullptr && std::string_view(contents) == "s") {
                const char* value = nullptr;
                if ((r = sd_bus_message_read(m, "v", "s", &value)) < 0) return r;
                call.hints[key] = value;
            } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
                return r;
            }
            if ((r = sd_bus_message_exit_container(m)) < 0) return r;
        }
        if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0) return r;
        if ((r = sd_bus_message_read(m, "i", &call.expireTimeout)) < 0) return r;
        // Read once, so the recorded id and the answer agree even if answerErrors() is called in
        // between.
        const bool refuse = impl.isFailing();
        // With lastID at 2, replacing 1 answers 1, while replacing 0 or the unknown 5 answers 3. A
        // refusal leaves the id at 0 and uses up no number.
        if (!refuse) call.id = call.replacesID != 0 && call.replacesID <= impl.lastID ? call.replacesID : ++impl.lastID;
        {
            std::lock_guard lock(impl.mutex);
            impl.notifies.push_back(call);
        }
        if (refuse) return sd_bus_error_set(error, "org.freedesktop.DBus.Error.Failed", "refused");
        return sd_bus_reply_method_return(m, "u", call.id);
    }

    static int onClose(sd_bus_message* m, void* self, sd_bus_error* error) {
        auto& impl = *static_cast<Impl*>(self);
        // Unlike Notify, a refused close is not recorded.
        if (impl.isFailing()) return sd_bus_error_set(error, "org.freedesktop.DBus.Error.Failed", "refused");
        std::uint32_t id = 0;
        if (const int r = sd_bus_message_read(m, "u", &id); r < 0) return r;
        {
            std::lock_guard lock(impl.mutex);
            impl.closed.push_back(id);
        }
        const int r = sd_bus_reply_method_return(m, "");
        // Sent after the reply on the same connection, so the caller gets its answer first. The
        // signal goes out for whatever id was given, even one this server did not hand out.
        sd_bus_emit_signal(sd_bus_message_get_bus(m), kPath, kInterface, "NotificationClosed", "uu", id, 3u);
        return r;
    }

};

FakeNotificationServer::FakeNotificationServer() : m_impl(std::make_unique<Impl>()) {
    test::serving(m_impl->bus);
}

FakeNotificationServer::~FakeNotificationServer() = default;

bool FakeNotificationServer::serving() const {
    return test::serving(m_impl->bus);
}

void FakeNotificationServer::answerErrors() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->failing = true;
}

void FakeNotificationServer::click(std::uint32_t id, const std::string& actionKey) {
    // Runs on the bus thread because a connection must not be used from two threads at once.
    // `actionKey` is captured by reference, which relies on call() returning after the lambda has
    // run.
    m_impl->bus.call([this, id, &actionKey] {
        if (sd_bus* connection = m_impl->bus.connection())
        {
            sd_bus_emit_signal(connection, kPath, kInterface, "ActionInvoked", "us", id, actionKey.c_str());
            // Writes out the queued signal now, so it has left when click() returns.
            sd_bus_flush(connection);
        }
    });
}

std::vector<FakeNotificationServer::Notify> FakeNotificationServer::notifies() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->notifies;
}

std::vector<std::uint32_t> FakeNotificationServer::closed() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->closed;
}

}  // namespace dravik::test
