#include "cleanup/StorageVolumeCatalog.h"

#include <algorithm>
#include <map>

#include "core/PathRules.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/FinderOrder.h"
#include "core/ScanSnapshot.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

bool beneathAnyRoot(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
    });
}

}  // namespace

std::vector<std::string> StorageVolumeCatalog::inspectableMountURLs(const VolumeInfoProvider& provider) {
    std::vector<std::string> urls;
    auto table = provider.mountTable();
    if (!table || table->empty()) return urls;
    const auto roots = provider.volumeRoots();
    for (const auto& mount : *table) {
        std::string path = PathRules::standardizeFromRoot(mount.mountPoint);
        if (path == "/" || (beneathAnyRoot(path, roots) && mount.isLocal() && mount.isBrowsable()))
            urls.push_back(std::move(path));
    }
    return urls;
}

std::vector<StorageVolume> StorageVolumeCatalog::mountedVolumes(const VolumeInfoProvider& provider) {
    std::vector<std::string> mounts = inspectableMountURLs(provider);
    if (std::find(mounts.begin(), mounts.end(), "/") == mounts.end()) mounts.emplace_back("/");
    const auto roots = provider.volumeRoots();

    std::vector<StorageVolume> volumes;
    for (const auto& mount : mounts) {
        const std::string path = PathRules::standardizeFromRoot(mount);
        const bool isRoot = path == "/";
        auto values = provider.resourceValues(path);
        if (!values) {
            if (isRoot) volumes.push_back(fallbackStartupVolume(provider));
            continue;
        }
        if (!isRoot && (!beneathAnyRoot(path, roots) || values->isLocal == false || values->isBrowsable == false))
            continue;
        const StorageSnapshot figures = StorageSnapshot::from(provider.space(path));

        StorageVolume v;
        v.total = values->totalCapacity ? std::max<std::int64_t>(*values->totalCapacity, 0) : figures.total;
        std::int64_t free = values->availableCapacity ? std::max<std::int64_t>(*values->availableCapacity, 0)
                            : values->availableCapacityForImportantUsage
                                ? std::max<std::int64_t>(*values->availableCapacityForImportantUsage, 0)
                                : figures.available;
        v.available = v.total <= 0 ? 0 : std::min(free, v.total);
        v.isInternal = values->isInternal.value_or(isRoot);
        v.isRemovable = values->isRemovable.value_or(false);
        v.isEjectable = isRoot ? values->isEjectable.value_or(false)
                               : (values->isEjectable.value_or(false) || !v.isInternal);
        v.isWritable = values->isReadOnly ? !*values->isReadOnly : provider.isWritable(path);
        v.id = stableID(path, *values, provider);
        v.name = volumeName(*values, path);
        v.mountPath = path;
        v.isStartup = isRoot;
        v.isConnected = true;
        volumes.push_back(std::move(v));
    }
    return deduplicatedAndSorted(volumes);
}

StorageVolume StorageVolumeCatalog::fallbackStartupVolume(const VolumeInfoProvider& provider) {
    const StorageSnapshot figures = StorageSnapshot::from(provider.space("/"));
    StorageVolume v;
    v.id = StorageVolumeIdentity::current("/", provider);
    v.name = "Macintosh HD";
    v.mountPath = "/";
    v.total = figures.total;
    v.available = figures.available;
    v.isStartup = true;
    v.isInternal = true;
    v.isRemovable = false;
    v.isEjectable = false;
    v.isWritable = provider.isWritable("/");
    v.isConnected = true;
    return v;
}

std::string StorageVolumeCatalog::stableID(const std::string& mountPath, const VolumeResourceValues& values,
                                           const VolumeInfoProvider& provider) {
    if (values.uuid) {
        std::string trimmed = trimmedWhitespaceAndNewlines(*values.uuid);
        if (!trimmed.empty()) return trimmed;
    }
    if (values.volumeIdentifier) return "volume:" + *values.volumeIdentifier;
    std::string identity = StorageVolumeIdentity::current(mountPath, provider);
    if (identity != StorageVolumeIdentity::kHomeVolume) return identity;
    return "home-volume:" + PathRules::standardizeFromRoot(mountPath);
}

std::string StorageVolumeCatalog::volumeName(const VolumeResourceValues& values, const std::string& mountPath) {
    if (values.name) {
        std::string trimmed = trimmedWhitespaceAndNewlines(*values.name);
        if (!trimmed.empty()) return trimmed;
    }
    if (mountPath == "/") return "Macintosh HD";
    return std::string(PathRules::lastComponent(mountPath));
}

std::vector<StorageVolume> StorageVolumeCatalog::deduplicatedAndSorted(const std::vector<StorageVolume>& volumes) {
    std::vector<StorageVolume> kept;
    std::map<std::string, std::size_t> indexByID;
    for (const auto& candidate : volumes) {
        auto [it, inserted] = indexByID.emplace(candidate.id, kept.size());
        if (inserted) {
            kept.push_back(candidate);
            continue;
        }
        StorageVolume& current = kept[it->second];
        bool replaces = false;
        if (candidate.isStartup != current.isStartup)
            replaces = candidate.isStartup;
        else if (candidate.isConnected != current.isConnected)
            replaces = candidate.isConnected;
        else
            replaces = localizedStandardCompare(candidate.mountPath, current.mountPath) < 0;
        if (replaces) current = candidate;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const StorageVolume& a, const StorageVolume& b) {
        if (a.isStartup != b.isStartup) return a.isStartup;
        auto byName = localizedStandardCompare(a.name, b.name);
        if (byName != 0) return byName < 0;
        return localizedStandardCompare(a.mountPath, b.mountPath) < 0;
    });
    return kept;
}

}  // namespace dravik
