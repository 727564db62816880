/*
 * Reads and writes one JSON file per volume, under a lock held for the whole of each public call.
 * The private helpers take no lock themselves: `fileURL` calls `folder`, which may fill in
 * `m_folder` on first use.
 */
#include "cleanup/SnapshotStore.h"

#include "cleanup/StoreFiles.h"
#include "core/RecordStreams.h"
#include "core/StableToken.h"
#include "platform/Paths.h"

namespace dravik {

SnapshotStore::SnapshotStore(std::optional<std::string> baseURL) : m_folder(std::move(baseURL)) {}

const std::string& SnapshotStore::folder() {
    if (!m_folder) m_folder = Paths::applicationSupportDirectory();
    return *m_folder;
}

std::string SnapshotStore::fileURL(const std::string& volumeID) {
    return StoreFiles::inFolder(folder(), "last-scan-" + stableToken(volumeID) + ".json");
}

std::string SnapshotStore::baseURL() {
    std::lock_guard lock(m_mutex);
    // `m_mutex` is not recursive, so code that already holds it must call `folder()`, as `load`
    // and `save` do; calling this method there would lock twice.
    return folder();
}

std::optional<ScanSnapshot> SnapshotStore::load(const std::string& volumeID, bool allowLegacy) {
    std::lock_guard lock(m_mutex);
    // Read straight into the records: a saved scan holds thousands of candidates.
    if (auto snapshot = StoreFiles::readStreamedOrNothing<ScanSnapshot>(fileURL(volumeID))) return snapshot;
    if (!allowLegacy) return std::nullopt;
    return StoreFiles::readStreamedOrNothing<ScanSnapshot>(StoreFiles::inFolder(folder(), "last-scan.json"));
}

void SnapshotStore::save(const ScanSnapshot& snapshot, const std::string& volumeID) {
    std::lock_guard lock(m_mutex);
    StoreFiles::writeWhole(folder(), fileURL(volumeID), json::encodeTessik(snapshot));
}

}  // namespace dravik
