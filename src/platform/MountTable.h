#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// One line of /proc/self/mountinfo, with the escaped fields decoded.
struct MountEntry {
    std::uint64_t mountID = 0;
    std::uint64_t parentID = 0;
    std::uint64_t device = 0;      // makedev(major, minor) of the mounted file system
    std::string root;              // the folder of the file system mounted here ("/" unless a bind of a subtree)
    std::string mountPoint;
    std::string mountOptions;      // per-mount options ("rw,nosuid,…")
    std::string fileSystemType;    // "ext4", "fuse.sshfs", …
    std::string source;            // "/dev/sda1", "server:/export", …
    std::string superOptions;
    std::string userOptions;       // options that only the mount helper's own table keeps ("x-gvfs-hide")

    bool operator==(const MountEntry&) const = default;

    // Not a network file system: the data lives on this machine.
    bool isLocal() const;
    // Shown to the person: not hidden by the "x-gvfs-hide" option and not a
    // bind mount of a folder inside another file system.
    bool isBrowsable() const;
};

namespace MountTable {

// Decodes the octal escapes the kernel writes for space, tab, new line and
// backslash ("\040", "\011", "\012", "\134"); anything else stays as it is.
std::string unescapeField(std::string_view field);

// Parses mountinfo text, in the kernel's order; malformed lines are passed over.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// Adds the user options kept in the mount helper's table (utab lines of
// "KEY=value" fields: TARGET, ROOT, OPTS) to the entries they name.
void mergeUserOptions(std::vector<MountEntry>& entries, std::string_view utabText);

bool isNetworkFileSystemType(std::string_view type);

// The mounts this process sees now; nothing when the table cannot be read.
std::optional<std::vector<MountEntry>> current();

}  // namespace MountTable
}  // namespace dravik
