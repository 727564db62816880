#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "containers/ContainerEngine.h"
#include "containers/ContainerImage.h"
#include "containers/ContainerInstance.h"
#include "containers/ContainerVolume.h"
#include "containers/RegistryInventory.h"
#include "containers/StoppedRegistry.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// One analysis of one engine's storage.
struct ContainerStorageSnapshot {
    enum class VolumeUse { unused, stopped, inUse };

    // One repository that a cleanup can delete, with its registry. Both
    // point into the snapshot and stay valid while it is unchanged.
    struct ClearableRepository {
        const RegistryInventory* registry;
        const RegistryRepository* repository;
    };

    Uuid id;
    Date date;
    ContainerEngine engine;
    std::string daemonID;
    std::vector<ContainerImage> images;
    std::int64_t volumeBytes = 0;
    std::vector<ContainerVolume> volumes;  // largest first, equal sizes by name
    std::int64_t buildCacheBytes = 0;      // neither shared nor in use: what clearing frees
    std::vector<ContainerInstance> containers;
    std::vector<RegistryInventory> registries;  // largest totalBytes first
    std::vector<std::string> issues;
    std::int64_t imageBytes = 0;  // all layers, each once; 0 when not reported
    std::int64_t containerBytes = 0;
    std::int64_t buildCacheTotalBytes = 0;
    std::optional<std::int64_t> usedInsideDisk;
    std::vector<StoppedRegistry> unrestoredRegistries;
    // The engine keeps its data on this computer's own storage: its daemon
    // runs on this computer's kernel and it has no disk image here. What a
    // cleanup deletes is freed at once, and its data is this computer's.
    bool onThisComputer = false;
    // Where the engine says it keeps its data; absent when it does not say.
    std::optional<std::string> dataRoot;

    // The bytes the analysis counts: volumes, image layers and what
    // containers wrote, and the build cache (the breakdown's own parts).
    std::int64_t countedBytes() const;

    // Images no container uses, in order.
    std::vector<ContainerImage> unusedImages() const;
    // Each registry's repositories that have a manifest revision, in order.
    std::vector<ClearableRepository> clearableRepositories() const;
    std::vector<ContainerInstance> containersUsing(const ContainerVolume& volume) const;
    VolumeUse use(const ContainerVolume& volume) const;

    bool operator==(const ContainerStorageSnapshot&) const = default;
};

// "unused", "stopped", "in use".
std::string_view displayText(ContainerStorageSnapshot::VolumeUse use);

}  // namespace dravik
