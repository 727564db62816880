#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "core/ScanSnapshot.h"

namespace dravik {

// Keeps the last finished scan of each volume as "last-scan-<token>.json",
// the token being stableToken of the volume's id; the older single file
// "last-scan.json" is still read for the startup volume, never written or
// removed. Public methods run one at a time (own mutex); writes replace the
// whole file atomically. The MCP server reads the same files.
class SnapshotStore {
public:
    // `baseURL`: the folder; the application-support folder when absent
    // (resolved at first use).
    explicit SnapshotStore(std::optional<std::string> baseURL = std::nullopt);
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    // The volume's saved scan; when that is missing or does not decode, the
    // legacy file if `allowLegacy`, else nothing.
    std::optional<ScanSnapshot> load(const std::string& volumeID, bool allowLegacy);
    // Throws std::system_error; the old file stays then.
    void save(const ScanSnapshot& snapshot, const std::string& volumeID);

    std::string baseURL();

private:
    const std::string& folder();  // with m_mutex held
    std::string fileURL(const std::string& volumeID);

    std::mutex m_mutex;
    std::optional<std::string> m_folder;
};

}  // namespace dravik
