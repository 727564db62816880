#pragma once

// The space ledger of a compression run: a working copy may start only
// while its disk keeps 1 GiB free beyond everything the working copies in
// progress may still add.
//
// Threads: one ledger serves every worker of a run. Every call takes the
// one mutex, the free-space function included, so claims on all devices
// are serialised; nothing else is locked while it is held.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace dravik {

class CompressionSpace {
public:
    // The bytes a process may still write on the volume holding a path;
    // none when they cannot be learnt.
    using FreeSpace = std::function<std::optional<std::int64_t>(const std::string& path)>;

    static constexpr std::int64_t kMargin = 1073741824;  // 1 GiB

    // Without a function: statvfs, available blocks × fragment size.
    explicit CompressionSpace(FreeSpace freeSpace = {});

    // Reserves `bytes` on `device` for a working copy in `path`'s folder.
    // False, reserving nothing, when the free space is unknown or the claim
    // would not leave the margin beyond what is already claimed there.
    bool claim(std::int64_t bytes, std::uint64_t device, const std::string& path);
    // Gives back `bytes` of a claim on `device`.
    void release(std::int64_t bytes, std::uint64_t device);
    // What is claimed on `device` now.
    std::int64_t claimed(std::uint64_t device) const;

private:
    FreeSpace m_freeSpace;
    mutable std::mutex m_mutex;
    std::map<std::uint64_t, std::int64_t> m_claimed;  // guarded by m_mutex
};

}  // namespace dravik
