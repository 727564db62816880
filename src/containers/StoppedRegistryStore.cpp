/*
 * Keeps the list of stopped registries in memory and hands the whole list to the defaults after a
 * change. The constructor loads it once; later reads are served from memory.
 */
#include "containers/StoppedRegistryStore.h"

#include "containers/ContainerStoredJson.h"
#include "platform/UserDefaults.h"

namespace dravik {

// No lock is taken, since no other thread can use the object before its construction ends.
StoppedRegistryStore::StoppedRegistryStore(UserDefaults* defaults) : m_defaults(defaults) {
    if (!m_defaults) return;
    if (auto data = m_defaults->data(kKey)) {
        if (auto stored = ContainerStoredJson::decode<std::vector<StoppedRegistry>>(*data))
            m_registries = std::move(*stored);
    }
}

void StoppedRegistryStore::remember(const StoppedRegistry& registry) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registries, [&](const StoppedRegistry& r) { return r.containerID == registry.containerID; });
    m_registries.push_back(registry);
    storeLocked();
}

void StoppedRegistryStore::forget(const std::string& containerID) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registries, [&](const StoppedRegistry& r) { return r.containerID == containerID; });
    storeLocked();
}

std::vector<StoppedRegistry> StoppedRegistryStore::registries() const {
    std::lock_guard lock(m_mutex);
    return m_registries;
}

// The caller must hold m_mutex; locking it again here would be wrong, as std::mutex is not
// recursive. If encoding fails, the change still stands in memory.
void StoppedRegistryStore::storeLocked() {
    if (!m_defaults) return;
    std::string text;
    try {
        text = ContainerStoredJson::encode(m_registries);
    } catch (const std::exception&) {
        return;  // the previous stored data stays
    }
    m_defaults->setData(kKey, std::move(text));
}

}  // namespace dravik
