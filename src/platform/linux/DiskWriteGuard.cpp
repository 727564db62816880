/*
 * Decides whether a disk must be left alone because the running system depends on it. Mounts and
 * swap areas are traced to a block device, then down through partitions and stacked devices to
 * whole disks, whose names are compared with the one asked about. The answer is a text for the
 * user, or nothing when no reason was found. The tables are read anew on each call, and the disk
 * is given by its bare sysfs name, such as "sda".
 */
#include "platform/DiskWriteGuard.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "platform/MountTable.h"
#include "platform/linux/SysfsEntries.h"

namespace dravik {
namespace {

// Bounds the recursion through stacked devices: depths 0 to 16 are examined.
constexpr int kMostHops = 16;

std::optional<std::string> fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using sysfs::baseName;
using sysfs::entriesOf;
using sysfs::linkTarget;

// Names become part of a sysfs path, so one with a slash or ".." could point outside the block
// folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The whole disks that block device `name` lives on.
void wholeDisksOf(const std::string& sys, const std::string& name, int hops, std::set<std::string>& disks) {
    if (!isPlainName(name) || hops > kMostHops) return;
    const std::string node = sys + "/class/block/" + name;
    // Sysfs has this file only for partitions.
    if (::access((node + "/partition").c_str(), F_OK) == 0) {
        // A partition's folder sits inside its disk's.
        char resolved[PATH_MAX];
        if (::realpath(node.c_str(), resolved) != nullptr) {
            const std::string path = resolved;
            // For a node resolving to ".../block/sda/sda1", cutting the last part leaves
            // ".../block/sda", so "sda" is added.
            disks.insert(baseName(path.substr(0, path.find_last_of('/'))));
        }
        return;
    }
    // Encrypted, logical and RAID volumes list the devices they are built on here: a "dm-0" over
    // "sda2" and "sdb1" yields both "sda" and "sdb". A device with none is itself the disk.
    const auto below = entriesOf(node + "/slaves");
    if (below.empty()) {
        disks.insert(name);
        return;
    }
    for (const std::string& slave : below) wholeDisksOf(sys, slave, hops + 1, disks);
}

// The block device of a mount: by its device number in sysfs, else by the
// /dev node that is its source.
std::optional<std::string> deviceOf(const DiskWriteGuardRoots& roots, const MountEntry& mount) {
    const std::string majMin = std::to_string(major(mount.device)) + ":" + std::to_string(minor(mount.device));
    if (const auto target = linkTarget(roots.sys + "/dev/block/" + majMin)) return baseName(*target);
    // Some file systems, such as Btrfs, report a device number with no block device behind it, so
    // the source is tried next. A source like "tmpfs" has no disk at all.
    if (mount.source.rfind("/dev/", 0) != 0) return std::nullopt;
    const std::string rest = mount.source.substr(5);
    // Mapper names are usually links: "/dev/mapper/root" may lead to "../dm-0", and only "dm-0" is
    // known to sysfs.
    const auto target = linkTarget(roots.dev + "/" + rest);
    return baseName(target ? *target : rest);
}

bool isInside(const std::string& path, const std::string& folder) {
    // The root needs its own case because its slash is already the separator. Elsewhere the next
    // character must be a slash, so "/home" holds "/home/ann" but not "/homes".
    if (folder == "/") return !path.empty() && path.front() == '/';
    return path == folder || (path.rfind(folder, 0) == 0 && path.size() > folder.size() && path[folder.size()] == '/');
}

// The mount that holds `path`: the deepest one, the last mounted among equals.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts)
        if (isInside(path, mount.mountPoint) && (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    return best;
}

std::string refusalText(const std::string& disk, const std::string& what) {
    return "Dravik doesn’t change " + disk + " because it holds " + what + ", so nothing was changed.";
}

}  // namespace

DiskWriteGuard::DiskWriteGuard(DiskWriteGuardRoots roots) : m_roots(std::move(roots)) {
    // HOME is consulted only when the caller gave no home folder.
    if (m_roots.home.empty())
        if (const char* home = ::getenv("HOME")) m_roots.home = home;
}

std::optional<std::string> DiskWriteGuard::refusal(const std::string& disk) const {
    const auto mountText = fileText(m_roots.mountInfo);
    const auto swapText = fileText(m_roots.swaps);
    // When either table can't be read the answer is a refusal, since the disk's use is then
    // unknown.
    if (!mountText || !swapText) return refusalText(disk, "something this computer couldn’t check");
    const std::vector<MountEntry> mounts = MountTable::parseMountInfo(*mountText);

    auto holds = [&](const std::optional<std::string>& device) {
        if (!device) return false;
        std::set<std::string> disks;
        wholeDisksOf(m_roots.sys, *device, 0, disks);
        return disks.count(disk) > 0;
    };

    for (const MountEntry& mount : mounts) {
        const std::string& point = mount.mountPoint;
        // The prefix also takes in mounts below /boot, such as "/boot/efi".
        const bool system = point == "/" || point == "/usr" || point == "/var" || point.rfind("/boot", 0) == 0;
        if (system && holds(deviceOf(m_roots, mount))) return refusalText(disk, "“" + point + "”");
    }
    // The home folder need not be a mount point itself: "/home/ann" may be held by "/home" or by
    // "/".
    if (!m_roots.home.empty())
        if (const MountEntry* home = mountHolding(mounts, m_roots.home); home && holds(deviceOf(m_roots, *home)))
            return refusalText(disk, "the home folder");

    std::istringstream lines(*swapText);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string file, type;
        if (!(fields >> file >> type)) continue;
        // Done after splitting, because a space inside a name is written as an escape and would
        // otherwise break the field in two.
        file = MountTable::unescapeField(file);
        std::optional<std::string> device;
        if (type == "partition") {
            const auto target = file.rfind("/dev/", 0) == 0 ? linkTarget(m_roots.dev + "/" + file.substr(5)) : std::nullopt;
            device = baseName(target ? *target : file);
        } else if (const MountEntry* holder = mountHolding(mounts, file)) {
            // A swap file has no device of its own, so the mount that holds it decides.
            device = deviceOf(m_roots, *holder);
        }
        if (holds(device)) return refusalText(disk, "active swap");
    }
    return std::nullopt;
}

}  // namespace dravik
