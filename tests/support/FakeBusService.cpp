/*
 * Builds a fake service's bus connection in one pass and gives it up whole if a step fails, so a
 * caller gets a complete service or null.
 */
#include "FakeBusService.h"

#include <systemd/sd-bus.h>

#include "platform/linux/SdBusThread.h"

namespace dravik::test {

sd_bus* openFakeService(std::initializer_list<const char*> names, std::initializer_list<FakeBusObject> objects,
                        void* state) {
    sd_bus* connection = nullptr;
    if (sd_bus_open_user(&connection) < 0) return nullptr;
    bool ok = true;
    for (const auto& o : objects) {
        ok = ok && (o.everyPathBelow
                        ? sd_bus_add_fallback_vtable(connection, nullptr, o.path, o.interface, o.vtable, nullptr, state)
                        : sd_bus_add_object_vtable(connection, nullptr, o.path, o.interface, o.vtable, state)) >= 0;
    }
    // Names come after the objects, so whoever sees a name owned can already reach what it serves.
    for (const char* name : names) ok = ok && sd_bus_request_name(connection, name, 0) >= 0;
    if (!ok) {
        sd_bus_flush_close_unref(connection);
        return nullptr;
    }
    return connection;
}

bool serving(SdBusThread& bus) {
    return bus.call([&bus] { return bus.connection() != nullptr; });
}

}  // namespace dravik::test
