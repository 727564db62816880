/*
 * Answers questions about one finished analysis by scanning the snapshot's own lists, which it
 * leaves unchanged. Volumes and containers are matched by volume name alone, so a volume passed in
 * need not be an element of the snapshot. Image and container queries return copies, while
 * clearable repositories come back as pointers into the snapshot.
 */
#include "containers/ContainerStorageSnapshot.h"

#include "containers/ContainerDiskBreakdown.h"
#include "core/Saturating.h"

namespace dravik {

std::vector<ContainerImage> ContainerStorageSnapshot::unusedImages() const {
    std::vector<ContainerImage> unused;
    for (const auto& image : images)
        if (image.containers == 0) unused.push_back(image);
    return unused;
}

std::vector<ContainerStorageSnapshot::ClearableRepository> ContainerStorageSnapshot::clearableRepositories() const {
    std::vector<ClearableRepository> clearable;
    // Both loops must iterate by reference: the addresses stored are those of the snapshot's own
    // elements, and copies would leave them dangling.
    for (const auto& registry : registries)
        for (const auto& repository : registry.repositories)
            if (!repository.manifests.empty()) clearable.push_back({&registry, &repository});
    return clearable;
}

std::vector<ContainerInstance> ContainerStorageSnapshot::containersUsing(const ContainerVolume& volume) const {
    std::vector<ContainerInstance> mounting;
    for (const auto& container : containers)
        if (container.uses(volume.name)) mounting.push_back(container);
    return mounting;
}

ContainerStorageSnapshot::VolumeUse ContainerStorageSnapshot::use(const ContainerVolume& volume) const {
    bool mounted = false;
    for (const auto& container : containers) {
        if (!container.uses(volume.name)) continue;
        // One running or paused container settles the answer, so the scan ends here; an unreported
        // paused state counts as not paused. A stopped container followed by a running one first
        // sets mounted, then still gives inUse.
        if (container.running || container.paused.value_or(false)) return VolumeUse::inUse;
        mounted = true;
    }
    return mounted ? VolumeUse::stopped : VolumeUse::unused;
}

std::int64_t ContainerStorageSnapshot::countedBytes() const {
    std::int64_t total = 0;
    for (const auto& part : ContainerDiskBreakdown::contents(*this)) total = saturatingAdd(total, part.bytes);
    return total;
}

std::string_view displayText(ContainerStorageSnapshot::VolumeUse use) {
    switch (use) {
        case ContainerStorageSnapshot::VolumeUse::unused: return "unused";
        case ContainerStorageSnapshot::VolumeUse::stopped: return "stopped";
        case ContainerStorageSnapshot::VolumeUse::inUse: return "in use";
    }
    // Reached only by a value outside the three enumerators, such as one made by a cast.
    return "unused";
}

}  // namespace dravik
