#include <blkid/blkid.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/DirectoryHandle.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/VolumeInfoProvider.h"
#include "platform/linux/Fd.h"

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace dravik {
namespace {

// What the block device behind a file system is called.
struct DeviceNames {
    std::optional<std::string> uuid;
    std::optional<std::string> label;
};

// Where a path's file system is mounted, as statx reports it.
struct MountKey {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;  // the never-reused mount id where the kernel has one
    std::uint64_t fileSystemID = 0;
    bool operator==(const MountKey&) const = default;
};

std::uint64_t continuousNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::optional<VolumeSpace> spaceOf(const std::string& path) {
    if (fault::check(fault::Operation::stat, path) != 0) return std::nullopt;
    return readVolumeSpace(path);
}

std::optional<MountKey> mountKeyOf(const std::string& path, std::uint64_t fileSystemID) {
    if (fault::check(fault::Operation::stat, path) != 0) return std::nullopt;
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID_UNIQUE, &st) != 0)
        return std::nullopt;
    FileStatus status;
    status.device = static_cast<std::uint64_t>(makedev(st.stx_dev_major, st.stx_dev_minor));
    fault::adjust(path, status);
    std::uint64_t mount = (st.stx_mask & (STATX_MNT_ID | STATX_MNT_ID_UNIQUE)) ? st.stx_mnt_id : 0;
    return MountKey{status.device, mount, fileSystemID};
}

std::optional<dev_t> blockDeviceAt(const std::string& path) {
    if (fault::check(fault::Operation::stat, path) != 0) return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
    return st.st_rdev;
}

// The block device that holds a mounted file system: its source when that is
// a device node (btrfs and others report an anonymous device number), else
// the device number itself when it names a real device.
std::optional<dev_t> blockDeviceFor(std::uint64_t device, const std::vector<MountEntry>& table) {
    for (const auto& e : table) {
        if (e.device != device) continue;
        if (e.source.rfind("/dev/", 0) == 0)
            if (auto node = blockDeviceAt(e.source)) return node;
    }
    if (major(static_cast<dev_t>(device)) != 0) return static_cast<dev_t>(device);
    return std::nullopt;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// udev writes unsafe bytes of link names as "\xHH".
std::string decodeLinkName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hexValue(name[i + 2]) >= 0 &&
            hexValue(name[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3])));
            i += 3;
            continue;
        }
        out.push_back(name[i]);
    }
    return out;
}

// The name of the link in `folder` that points at `device`.
std::optional<std::string> linkNaming(const std::string& folder, dev_t device) {
    auto handle = DirectoryHandle::open(folder);
    if (!handle) return std::nullopt;
    std::vector<char> buffer;
    std::optional<std::string> found;
    handle->readEntries(buffer, [&](const DirectoryHandle::Entry& entry) {
        auto node = blockDeviceAt(handle->childPath(entry.name));
        if (node && *node == device) {
            found = decodeLinkName(entry.name);
            return false;
        }
        return true;
    });
    return found;
}

void probeWithBlkid(dev_t device, DeviceNames& names) {
    char* node = ::blkid_devno_to_devname(device);
    if (node == nullptr) return;
    std::string path(node);
    ::free(node);
    if (fault::check(fault::Operation::read, path) != 0) return;
    blkid_probe probe = ::blkid_new_probe_from_filename(path.c_str());
    if (probe == nullptr) return;
    ::blkid_probe_enable_superblocks(probe, 1);
    ::blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID);
    if (::blkid_do_safeprobe(probe) == 0) {
        const char* value = nullptr;
        std::size_t length = 0;
        if (!names.uuid && ::blkid_probe_lookup_value(probe, "UUID", &value, &length) == 0 && value)
            names.uuid = std::string(value);
        if (!names.label && ::blkid_probe_lookup_value(probe, "LABEL", &value, &length) == 0 && value)
            names.label = std::string(value);
    }
    ::blkid_free_probe(probe);
}

DeviceNames lookUpNames(std::uint64_t device) {
    DeviceNames names;
    auto table = MountTable::current();
    if (!table) return names;
    auto node = blockDeviceFor(device, *table);
    if (!node) return names;
    names.uuid = linkNaming("/dev/disk/by-uuid", *node);
    names.label = linkNaming("/dev/disk/by-label", *node);
    // Without udev's links (containers, early boot) read the superblock,
    // which only works where the device node may be read.
    if (!names.uuid || !names.label) probeWithBlkid(*node, names);
    return names;
}

// Identity reads run for every row of a Trash reconciliation, so the names of
// a mounted file system are kept briefly. The key holds the mount id (never
// reused on kernels that have unique ids) and f_fsid, and an entry lives two
// seconds, so another volume mounted in the same place is seen as such.
class NameMemo {
public:
    DeviceNames names(const MountKey& key) {
        const std::uint64_t now = continuousNow();
        {
            std::lock_guard lock(m_mutex);
            for (const auto& e : m_entries)
                if (e.key == key && now - e.readAt < kLifetime) return e.names;
        }
        DeviceNames names = lookUpNames(key.device);  // no lock held while reading the system
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [&](const Entry& e) { return e.key == key || now - e.readAt >= kLifetime; });
        if (m_entries.size() >= kCapacity) m_entries.erase(m_entries.begin());
        m_entries.push_back(Entry{key, names, now});
        return names;
    }

private:
    static constexpr std::uint64_t kLifetime = 2'000'000'000ULL;
    static constexpr std::size_t kCapacity = 64;
    struct Entry {
        MountKey key;
        DeviceNames names;
        std::uint64_t readAt;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

NameMemo& nameMemo() {
    static NameMemo memo;
    return memo;
}

std::optional<std::string> identifierText(std::uint64_t fileSystemID) {
    if (fileSystemID == 0) return std::nullopt;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fileSystemID));
    return std::string(text);
}

std::optional<std::string> realPath(const std::string& path) {
    if (fault::check(fault::Operation::other, path) != 0) return std::nullopt;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string out(resolved);
    ::free(resolved);
    return out;
}

// Internal, removable and ejectable from the block device's sysfs entry: a
// partition answers for its disk; USB disks and loop devices (disk images)
// are not internal; only USB and Thunderbolt disks hang on a cable.
void readDeviceKind(dev_t device, VolumeResourceValues& values) {
    auto sys = realPath("/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    if (!sys) return;
    std::string disk = *sys;
    if (pathExistsNoFollow(disk + "/partition")) disk = disk.substr(0, disk.find_last_of('/'));
    auto flag = readRegularFile(disk + "/removable", 16);
    bool removable = flag && !flag->empty() && (*flag)[0] == '1';
    bool usb = sys->find("/usb") != std::string::npos;
    bool loop = disk.substr(disk.find_last_of('/') + 1).rfind("loop", 0) == 0;
    values.isRemovable = removable;
    values.isInternal = !(removable || usb || loop);
    values.isEjectable = removable || usb || loop;
    values.connectsByCable = usb || sys->find("/thunderbolt") != std::string::npos;
}

class LinuxVolumeInfoProvider final : public VolumeInfoProvider {
public:
    std::optional<std::vector<MountEntry>> mountTable() const override { return MountTable::current(); }

    std::vector<std::string> volumeRoots() const override { return {"/media/", "/run/media/", "/mnt/"}; }

    std::optional<VolumeResourceValues> resourceValues(const std::string& mountPath) const override {
        auto table = MountTable::current();
        if (!table) return std::nullopt;
        const MountEntry* entry = nullptr;
        for (const auto& e : *table)
            if (e.mountPoint == mountPath) entry = &e;  // a later mount hides an earlier one
        if (!entry) return std::nullopt;
        auto space = spaceOf(mountPath);
        if (!space) return std::nullopt;

        VolumeResourceValues values;
        values.totalCapacity = space->totalBytes();
        values.availableCapacity = space->availableBytes();
        values.isReadOnly = space->readOnly;
        values.isLocal = entry->isLocal();
        values.isBrowsable = entry->isBrowsable();
        values.volumeIdentifier = identifierText(space->fileSystemID);
        if (auto key = mountKeyOf(mountPath, space->fileSystemID)) {
            DeviceNames names = nameMemo().names(*key);
            values.uuid = names.uuid;
            values.name = names.label;
            if (auto node = blockDeviceFor(key->device, *table)) readDeviceKind(*node, values);
        }
        return values;
    }

    VolumeIdentityValues identityValues(const std::string& path) const override {
        VolumeIdentityValues values;
        auto space = spaceOf(path);
        if (!space) return values;
        values.volumeIdentifier = identifierText(space->fileSystemID);
        if (auto key = mountKeyOf(path, space->fileSystemID)) values.uuid = nameMemo().names(*key).uuid;
        return values;
    }

    std::optional<VolumeSpace> space(const std::string& path) const override { return spaceOf(path); }

    bool isWritable(const std::string& path) const override { return isAccessible(path, {.write = true}); }
};

}  // namespace

const VolumeInfoProvider& VolumeInfoProvider::system() {
    static const LinuxVolumeInfoProvider provider;
    return provider;
}

}  // namespace dravik
