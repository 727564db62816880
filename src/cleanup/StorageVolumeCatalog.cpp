/*
 * Turns what the provider reports about mounts into the list of volumes offered to a person.
 * `inspectableMountURLs` filters the mount table, then `mountedVolumes` asks for each mount's
 * values and builds a volume with an id, a name and bounded figures. `deduplicatedAndSorted`
 * merges entries by id, which makes the id from `stableID` decide what counts as one volume. It
 * runs twice, because names shared by several volumes are extended in between and that can change
 * their order.
 */
#include "cleanup/StorageVolumeCatalog.h"

#include <algorithm>
#include <map>

#include "core/PathRules.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/FinderOrder.h"
#include "core/LinuxWords.h"
#include "core/ScanSnapshot.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

bool beneathAnyRoot(const std::string& path, const std::vector<std::string>& roots) {
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
    });
}

// File systems that hold no disk of the person's: kernel views, memory,
// container layers, snap images and the desktop's own FUSE mounts.
bool catalogIsPseudoFileSystem(const MountEntry& mount) {
    static constexpr std::string_view kPseudo[] = {
        "tmpfs", "ramfs", "devtmpfs", "overlay", "squashfs", "proc", "sysfs", "cgroup", "cgroup2", "devpts",
        "mqueue", "hugetlbfs", "debugfs", "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl",
        "autofs", "binfmt_misc", "efivarfs", "nsfs", "rpc_pipefs", "selinuxfs", "zram"};
    static constexpr std::string_view kDesktopFuse[] = {"gvfsd-fuse", "portal", "xdg-document-portal", "doc",
                                                        "lxcfs", "snapfuse", "squashfuse"};
    const std::string_view type = mount.fileSystemType;
    for (std::string_view pseudo : kPseudo)
        if (type == pseudo) return true;
    std::string_view fuseName;
    // A FUSE mount may carry its program in the type, as in "fuse.portal", or be plain "fuse" with
    // the program as its source. For other types `fuseName` stays empty and matches nothing in the
    // list.
    if (type.rfind("fuse.", 0) == 0)
        fuseName = type.substr(5);
    else if (type == "fuse")
        fuseName = mount.source;
    for (std::string_view desktop : kDesktopFuse)
        if (fuseName == desktop) return true;
    return false;
}

// "sdb1" for a mount whose source is the device node "/dev/sdb1".
std::string catalogDeviceName(const std::optional<std::vector<MountEntry>>& table, const std::string& path) {
    // An empty result means no device is known, either because there is no table or because no
    // mount at this path has a source under "/dev/"; callers then leave the device out of the
    // text.
    if (!table) return {};
    for (const auto& mount : *table)
        if (PathRules::standardizeFromRoot(mount.mountPoint) == path && mount.source.rfind("/dev/", 0) == 0)
            return std::string(PathRules::lastComponent(mount.source));
    return {};
}

// A label as one line of at most kCatalogNameLength characters.
constexpr std::size_t kCatalogNameLength = 64;

std::string catalogCleanLabel(const std::optional<std::string>& label) {
    if (!label) return {};
    std::string line = trimmedWhitespaceAndNewlines(oneLine(*label));
    if (characterCount(line) <= kCatalogNameLength) return line;
    // One place of the 64 is kept for the ellipsis, and the second trim removes a space that the
    // cut may have left just before it.
    return trimmedWhitespaceAndNewlines(prefixWithinUTF16(line, kCatalogNameLength - 1)) + "…";
}

// Gives "16 GB, sdb1", one of the two parts alone, or an empty string when neither is known.
std::string catalogSizeAndDevice(std::int64_t total, const std::string& device) {
    std::string out = total > 0 ? SharedFormatters::shared().bytes(total) : std::string();
    if (!device.empty()) out += (out.empty() ? "" : ", ") + device;
    return out;
}

}  // namespace

std::vector<std::string> StorageVolumeCatalog::inspectableMountURLs(const VolumeInfoProvider& provider) {
    std::vector<std::string> urls;
    auto table = provider.mountTable();
    // Without a mount table not even "/" is listed here; `mountedVolumes` adds it itself.
    if (!table || table->empty()) return urls;
    const auto roots = provider.volumeRoots();
    for (const auto& mount : *table) {
        std::string path = PathRules::standardizeFromRoot(mount.mountPoint);
        // "/" is accepted whatever its file system, so a root on an overlay still counts, while
        // other mounts have to pass all four tests.
        if (path == "/" || (beneathAnyRoot(path, roots) && mount.isLocal() && mount.isBrowsable() &&
                            !catalogIsPseudoFileSystem(mount)))
            urls.push_back(std::move(path));
    }
    return urls;
}

std::vector<StorageVolume> StorageVolumeCatalog::mountedVolumes(const VolumeInfoProvider& provider) {
    std::vector<std::string> mounts = inspectableMountURLs(provider);
    // The startup volume must be in the result even when the mount table is unreadable or does not
    // mention it.
    if (std::find(mounts.begin(), mounts.end(), "/") == mounts.end()) mounts.emplace_back("/");
    const auto roots = provider.volumeRoots();
    const auto table = provider.mountTable();

    std::vector<StorageVolume> volumes;
    std::map<std::string, std::string> sizeAndDeviceOfLabelled;  // by mount path
    for (const auto& mount : mounts) {
        const std::string path = PathRules::standardizeFromRoot(mount);
        const bool isRoot = path == "/";
        auto values = provider.resourceValues(path);
        if (!values) {
            if (isRoot) volumes.push_back(fallbackStartupVolume(provider));
            continue;
        }
        const std::string device = catalogDeviceName(table, path);
        // The mount table was already filtered, but the volume's own values may say otherwise.
        // These are optionals, so an unknown value passes and just an explicit false rejects.
        if (!isRoot && (!beneathAnyRoot(path, roots) || values->isLocal == false || values->isBrowsable == false))
            continue;
        const StorageSnapshot figures = StorageSnapshot::from(provider.space(path));

        StorageVolume v;
        v.total = values->totalCapacity ? std::max<std::int64_t>(*values->totalCapacity, 0) : figures.total;
        // Free space comes from the plain figure first, then the one for important usage, then the
        // file-system snapshot; negative values from the first two become 0.
        std::int64_t free = values->availableCapacity ? std::max<std::int64_t>(*values->availableCapacity, 0)
                            : values->availableCapacityForImportantUsage
                                ? std::max<std::int64_t>(*values->availableCapacityForImportantUsage, 0)
                                : figures.available;
        // Keeps `available` within 0...total: a reported 120 free of 100 becomes 100, and an
        // unknown total gives 0.
        v.available = v.total <= 0 ? 0 : std::min(free, v.total);
        // When the system does not say, the root is taken as internal and other volumes as
        // external.
        v.isInternal = values->isInternal.value_or(isRoot);
        v.isRemovable = values->isRemovable.value_or(false);
        // Apart from the root, a volume that is not internal counts as ejectable even when the
        // system says it is not.
        v.isEjectable = isRoot ? values->isEjectable.value_or(false)
                               : (values->isEjectable.value_or(false) || !v.isInternal);
        v.connectsByCable = values->connectsByCable.value_or(false);
        v.isWritable = values->isReadOnly ? !*values->isReadOnly : provider.isWritable(path);
        v.id = stableID(path, *values, provider);
        v.name = volumeName(values->name, isRoot, v.total, device, path);
        // Volumes without a label are left out of this map, because `volumeName` already puts size
        // and device into their names where known.
        if (!catalogCleanLabel(values->name).empty())
            sizeAndDeviceOfLabelled[path] = catalogSizeAndDevice(v.total, device);
        v.mountPath = path;
        v.isStartup = isRoot;
        v.isConnected = true;
        volumes.push_back(std::move(v));
    }

    // Two disks of one label are told apart by their size and device.
    std::vector<StorageVolume> kept = deduplicatedAndSorted(volumes);
    std::map<std::string, int> nameCounts;
    for (const auto& v : kept) ++nameCounts[v.name];
    for (auto& v : kept) {
        auto it = sizeAndDeviceOfLabelled.find(v.mountPath);
        // Counts belong to the names before any suffix, so each of two disks labelled "Data" gets
        // one, such as "Data (16 GB, sdb1)".
        if (nameCounts[v.name] > 1 && it != sizeAndDeviceOfLabelled.end() && !it->second.empty())
            v.name += " (" + it->second + ")";
    }
    // The suffixes may have changed the order, so the list is sorted again; ids are unique by now
    // and nothing more is merged.
    return deduplicatedAndSorted(kept);
}

StorageVolume StorageVolumeCatalog::fallbackStartupVolume(const VolumeInfoProvider& provider) {
    return fallbackStartupVolume(StorageVolumeIdentity::current("/", provider),
                                 StorageSnapshot::from(provider.space("/")), provider.isWritable("/"));
}

StorageVolume StorageVolumeCatalog::fallbackStartupVolume(std::string id, const StorageSnapshot& figures,
                                                          bool writable) {
    StorageVolume v;
    v.id = std::move(id);
    v.name = std::string(LinuxWords::startupVolumeName);
    v.mountPath = "/";
    v.total = figures.total;
    v.available = figures.available;
    v.isStartup = true;
    v.isInternal = true;
    v.isRemovable = false;
    v.isEjectable = false;
    v.isWritable = writable;
    v.isConnected = true;
    return v;
}

// Prefers the trimmed UUID, then the volume identifier, then what `StorageVolumeIdentity` reports.
// The result is the key for merging, so two different volumes must not share it.
std::string StorageVolumeCatalog::stableID(const std::string& mountPath, const VolumeResourceValues& values,
                                           const VolumeInfoProvider& provider) {
    if (values.uuid) {
        std::string trimmed = trimmedWhitespaceAndNewlines(*values.uuid);
        if (!trimmed.empty()) return trimmed;
    }
    if (values.volumeIdentifier) return "volume:" + *values.volumeIdentifier;
    std::string identity = StorageVolumeIdentity::current(mountPath, provider);
    if (identity != StorageVolumeIdentity::kHomeVolume) return identity;
    // The bare fallback is the same for every path but "/", and would merge unidentified volumes
    // into one. The mount path keeps them apart, as in "home-volume:/media/a", but makes the id
    // change with the mount point.
    return "home-volume:" + PathRules::standardizeFromRoot(mountPath);
}

std::string StorageVolumeCatalog::volumeName(const std::optional<std::string>& label, bool isStartup,
                                             std::int64_t total, const std::string& device,
                                             const std::string& mountPath) {
    std::string name = catalogCleanLabel(label);
    if (!name.empty()) return name;
    if (isStartup) return std::string(LinuxWords::startupVolumeName);
    // A size is needed for the "Volume" wording; with no known size the device name stands alone,
    // and the mount folder is the last resort.
    if (total > 0) {
        name = SharedFormatters::shared().bytes(total) + " " + std::string(LinuxWords::unlabeledVolumeWord);
        if (!device.empty()) name += " (" + device + ")";
        return name;
    }
    if (!device.empty()) return device;
    // A folder name may hold line breaks or be very long, so it is cleaned like a label.
    return catalogCleanLabel(std::string(PathRules::lastComponent(mountPath)));
}

std::vector<StorageVolume> StorageVolumeCatalog::deduplicatedAndSorted(const std::vector<StorageVolume>& volumes) {
    std::vector<StorageVolume> kept;
    std::map<std::string, std::size_t> indexByID;
    for (const auto& candidate : volumes) {
        // `kept.size()` is the slot the candidate will take if its id is new; for a known id,
        // `emplace` leaves the stored index as it was.
        auto [it, inserted] = indexByID.emplace(candidate.id, kept.size());
        if (inserted) {
            kept.push_back(candidate);
            continue;
        }
        StorageVolume& current = kept[it->second];
        bool replaces = false;
        // Each criterion decides only when the two volumes differ in it: a startup volume beats a
        // connected one, and mount paths are compared when both flags agree.
        if (candidate.isStartup != current.isStartup)
            replaces = candidate.isStartup;
        else if (candidate.isConnected != current.isConnected)
            replaces = candidate.isConnected;
        else
            replaces = localizedStandardCompare(candidate.mountPath, current.mountPath) < 0;
        // Overwriting in place keeps the indexes in `indexByID` valid.
        if (replaces) current = candidate;
    }
    // Volumes that compare equal in both name and mount path keep the order in which they were
    // first met.
    std::stable_sort(kept.begin(), kept.end(), [](const StorageVolume& a, const StorageVolume& b) {
        if (a.isStartup != b.isStartup) return a.isStartup;
        auto byName = localizedStandardCompare(a.name, b.name);
        if (byName != 0) return byName < 0;
        return localizedStandardCompare(a.mountPath, b.mountPath) < 0;
    });
    return kept;
}

}  // namespace dravik
