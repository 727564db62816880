// Whether the published results can still be trusted: usable at all, too
// old, or older than a change to the disk they do not show yet; and the one
// automatic refresh each set of results may get.

#include <set>
#include <string_view>

#include "model/TessikModel.h"

namespace dravik {

bool TessikModel::hasUsableResults() const {
    const ScanStatus status = m_snapshot->status;
    return status == ScanStatus::ready || status == ScanStatus::partial || status == ScanStatus::cancelled;
}

bool TessikModel::resultsAlreadyReflect(const ScanSnapshot& snapshot, const CleanupRecord& record) {
    if (record.restoredAt || record.permanentlyRemovedAt) return false;
    if (!record.failures.empty() || record.recoveryItems.empty()) return false;
    std::set<std::string_view> listed;
    for (const ScanCandidate& c : snapshot.candidates) listed.insert(c.path);
    for (const RecoveryItem& item : record.recoveryItems)
        if (listed.contains(item.originalPath)) return false;
    return true;
}

bool TessikModel::cleanupResultsNeedRefresh() const {
    const ScanSnapshot& results = m_snapshot.value();
    const Date completed = results.completedAt;
    if (results.status != ScanStatus::neverScanned && now().timeIntervalSince(completed) > kResultsLifetime)
        return true;
    if (m_storedPreferences.lastTrashChangeAt && *m_storedPreferences.lastTrashChangeAt > completed) return true;
    for (const CleanupRecord& record : selectedVolumeHistory()) {
        const bool newer = record.completedAt > completed || (record.restoredAt && *record.restoredAt > completed) ||
                           (record.permanentlyRemovedAt && *record.permanentlyRemovedAt > completed);
        if (newer && !resultsAlreadyReflect(results, record)) return true;
    }
    return false;
}

bool TessikModel::needsCleanupResultsRefresh() const {
    const AppSection section = m_section.value();
    return (section == AppSection::clean || section == AppSection::overview) && hasUsableResults() &&
           cleanupResultsNeedRefresh() && m_selectedVolume->isConnected && !m_isScanning.value() &&
           m_cleanupActivity.value() == CleanupActivity::idle && !m_maintainIsWorking.value() &&
           !m_showOnboarding.value() && !m_activePlan.value() && !m_latestCleanup.value() &&
           m_lastCleanupRefreshSnapshotID != m_snapshot->id;
}

void TessikModel::refreshCleanupResultsIfNeeded() {
    if (!needsCleanupResultsRefresh()) return;
    const Uuid noted = m_snapshot->id;
    if (!validateSelectedVolumeForRead()) return;
    if (m_snapshot->id != noted) return;  // the check replaced the results
    // Marked before the scan starts, so a refused start still counts.
    m_lastCleanupRefreshSnapshotID = noted;
    beginScan(ScanPurpose::manual(), true, false);
}

}  // namespace dravik
