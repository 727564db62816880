/*
 * Serves the two reveal calls of a desktop file manager on a bus connection and keeps their
 * address lists for a test to read. The bus dispatches a call to a static handler, which picks the
 * list it belongs in and leaves parsing, storing and replying to one shared function. Handlers
 * append and getters copy under the same mutex, so a test can read while calls come in.
 */
#include "FakeFileManager1.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <mutex>

#include "FakeBusService.h"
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

    // Declared last, so it is constructed after the mutex and lists that the handlers use, and
    // destroyed before them.
    SdBusThread bus{[this] { return open(); }};

    sd_bus* open() {
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ShowItems", "ass", "", &Impl::onShowItems, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("ShowFolders", "ass", "", &Impl::onShowFolders, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END,
        };
        return openFakeService({kName}, {{kPath, kInterface, vtable}}, this);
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
        // The array and its strings are allocated for us, so both are freed here, before the error
        // check below can return.
        int r = sd_bus_message_read_strv(m, &uris);
        std::vector<std::string> call;
        for (char** u = uris; u != nullptr && *u != nullptr; ++u) {
            call.emplace_back(*u);
            free(*u);
        }
        free(uris);
        // The startup id is read but not kept. A negative result becomes the error reply, and
        // nothing is recorded.
        if (r < 0 || (r = sd_bus_message_read(m, "s", &startupID)) < 0) return r;
        {
            std::lock_guard lock(impl.mutex);
            // Stored before the reply goes out, so a caller that has its answer finds the call in
            // the list.
            calls.push_back(std::move(call));
        }
        return sd_bus_reply_method_return(m, "");
    }
};

FakeFileManager1::FakeFileManager1() : m_impl(std::make_unique<Impl>()) {
    test::serving(m_impl->bus);
}

FakeFileManager1::~FakeFileManager1() = default;

bool FakeFileManager1::serving() const {
    return test::serving(m_impl->bus);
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
