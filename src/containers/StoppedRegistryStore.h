#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "containers/StoppedRegistry.h"

namespace dravik {

class UserDefaults;

// The local registries that a cleanup stopped, kept between launches under
// "containerStoppedRegistries" so that one left stopped by an interrupted
// cleanup can be started again. The composition root makes the one
// instance, with the standard suite.
//
// Threads: any thread. Every read and change of the list happens under one
// mutex, which a change holds until its write to the store has ended.
class StoppedRegistryStore {
public:
    static constexpr const char* kKey = "containerStoppedRegistries";

    // Non-owning; `defaults` outlives the store. Without one the list lives
    // in memory only. Stored data that does not decode gives an empty list.
    explicit StoppedRegistryStore(UserDefaults* defaults);

    // Records a stopped registry, replacing any record of the same container.
    void remember(const StoppedRegistry& registry);
    // Drops the records of that container (stored again even when none was there).
    void forget(const std::string& containerID);
    // A copy of the whole list.
    std::vector<StoppedRegistry> registries() const;

private:
    void storeLocked();

    mutable std::mutex m_mutex;
    UserDefaults* const m_defaults;
    std::vector<StoppedRegistry> m_registries;
};

}  // namespace dravik
