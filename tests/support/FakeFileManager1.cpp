#include "FakeFileManager1.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <mutex>

#include "platform/linux/SdBusThread.h"

namespace dravik::test {
namespace {

constexpr const char* kName = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";

}  // namespace

struct FakeFileManager1::Impl {
    mutable std::mutex mutex;
    std::vector<std::vector<std::string>> shown;    // guarded by mutex
    std::vector<std::vector<std::string>> folders;  // guarded by mutex

    SdBusThread bus{[this] { return open(); }};

    sd_bus* open() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ShowItems", "ass", "", &Impl::onShowItems, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("ShowFolders", "ass", "", &Impl::onShowFolders, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        sd_bus* connection = nullptr;
        if (sd_bus_open_user(&connection) < 0) return nullptr;
        if (sd_bus_add_object_vtable(connection, nullptr, kPath, kInterface, vtable, this) < 0 ||
            sd_bus_request_name(connection, kName, 0) < 0) {
            sd_bus_flush_close_unref(connection);
            return nullptr;
        }
        return connection;
    }

    static int onShowItems(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        return record(m, impl, impl.shown);
    }

    static int onShowFolders(sd_bus_message* m, void* self, sd_bus_error*) {
        auto& impl = *static_cast<Impl*>(self);
        return record(m, impl, impl.folders);
    }

    // Reads the addresses and the startup id, keeps the addresses, replies.
    static int record(sd_bus_message* m, Impl& impl, std::vector<std::vector<std::string>>& calls) {
        char** uris = nullptr;
        const char* startupID = nullptr;
        int r = sd_bus_message_read_strv(m, &uris);
        std::vector<std::string> call;
        for (char** u = uris; u != nullptr && *u != nullptr; ++u) {
            call.emplace_back(*u);
            free(*u);
        }
        free(uris);
        if (r < 0 || (r = sd_bus_message_read(m, "s", &startupID)) < 0) return r;
        {
            std::lock_guard lock(impl.mutex);
            calls.push_back(std::move(call));
        }
        return sd_bus_reply_method_return(m, "");
    }
};

FakeFileManager1::FakeFileManager1() : m_impl(std::make_unique<Impl>()) {
    m_impl->bus.call([this] { return m_impl->bus.connection() != nullptr; });
}

FakeFileManager1::~FakeFileManager1() = default;

bool FakeFileManager1::serving() const {
    return m_impl->bus.call([this] { return m_impl->bus.connection() != nullptr; });
}

std::vector<std::vector<std::string>> FakeFileManager1::shown() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->shown;
}

std::vector<std::vector<std::string>> FakeFileManager1::foldersShown() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->folders;
}

}  // namespace dravik::test
