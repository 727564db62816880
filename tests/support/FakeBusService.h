#pragma once

// What every fake service on the session bus does the same way: a
// connection of its own with its objects on it and its names owned.

#include <initializer_list>

struct sd_bus;
struct sd_bus_vtable;

namespace dravik {
class SdBusThread;
}

namespace dravik::test {

// One object a fake serves, its methods and properties called with the
// fake's own state.
struct FakeBusObject {
    const char* path;
    const char* interface;
    const sd_bus_vtable* vtable;
    bool everyPathBelow = false;  // a fallback object: serves each path under `path`
};

// Opens the connection, puts the objects on it and requests the names;
// null when the bus, an object or a name is refused. For a fake's
// SdBusThread opener, on the bus thread.
sd_bus* openFakeService(std::initializer_list<const char*> names, std::initializer_list<FakeBusObject> objects,
                        void* state);

// Whether the fake's bus thread holds its connection (asked on that thread,
// which opens it the first time).
bool serving(SdBusThread& bus);

}  // namespace dravik::test
