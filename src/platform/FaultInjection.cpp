/*
 * Keeps one process-wide injector pointer; without one, check returns 0 and adjust changes
 * nothing.
 */
#include "platform/FaultInjection.h"

#include <atomic>

#include "platform/FileSystem.h"

namespace dravik::fault {
namespace {
std::atomic<Injector*> g_injector{nullptr};
}

// Pairs with the acquire in current, so a thread seeing the pointer also sees the injector's
// earlier setup.
void install(Injector* injector) { g_injector.store(injector, std::memory_order_release); }
Injector* current() { return g_injector.load(std::memory_order_acquire); }

int check(Operation operation, const std::string& path) {
    Injector* injector = current();
    return injector ? injector->before(operation, path) : 0;
}

void adjust(const std::string& path, FileStatus& status) {
    if (Injector* injector = current()) injector->adjust(path, status);
}

}  // namespace dravik::fault
