/*
 * Turns the state of a running or ended scan into numbered checkpoint records and offers them to
 * the store. save holds the lock from the spacing check to the end of the write, so sequence and
 * lastSavedAt wait for it and see a settled state.
 */
#include "diskmap/DiskMapCheckpointWriter.h"

#include <utility>

#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapInventorySnapshot.h"

namespace dravik {

void DiskMapCheckpointWriter::save(const NativeDiskUsageScanner::ScanResult& result, bool terminal, bool force) {
    std::lock_guard guard(m_lock);
    const Date now = m_clock.now();
    // A save exactly 20 seconds after the last written one goes through.
    if (!force && m_lastSavedAt && now < *m_lastSavedAt + kSpacingSeconds) return;
    // Counted before the outcome is known, because the store refuses a sequence equal to the
    // file's.
    ++m_sequence;  // unsigned: wraps at the top

    DiskMapCheckpointRecord record;
    record.volumeID = m_scan.volumeID;
    record.createdAt = now;
    record.generationStartedAt = m_scan.generationStartedAt;
    record.sequence = m_sequence;
    record.eventID = m_scan.eventID;
    record.accessLevel = m_scan.accessLevel;
    record.scannerRevision = DiskMapInventorySnapshot::kScannerRevision;
    record.maxDepth = m_scan.plan.maxDepth;
    record.planningWasComplete = m_scan.plan.planningWasComplete;
    record.isTerminal = terminal;
    record.plannedBranches = m_scan.plan.branches;
    // Following the plan keeps its order; branches without a state yet are left out.
    for (const auto& planned : m_scan.plan.branches)
        if (auto it = result.branchStates.find(planned.path); it != result.branchStates.end())
            record.branches.push_back(DiskMapCheckpointBranch{planned, it->second});
    record.root = result.root;
    if (terminal) {
        std::map<std::string, std::int64_t> baseline;
        for (const auto& [path, state] : result.branchStates)
            if (state.externallySharedBytes) baseline.emplace(path, *state.externallySharedBytes);
        record.sharedBytesBaseline = std::move(baseline);
    } else {
        // A save before the end passes on the baseline the scan resumed from, as its own figures
        // are not final.
        record.sharedBytesBaseline = m_scan.sharedBytesBaseline;
    }
    if (DiskMapCheckpointStore::save(std::move(record), m_scan.directory)) m_lastSavedAt = now;
}

std::uint64_t DiskMapCheckpointWriter::sequence() const {
    std::lock_guard guard(m_lock);
    return m_sequence;
}

std::optional<Date> DiskMapCheckpointWriter::lastSavedAt() const {
    std::lock_guard guard(m_lock);
    return m_lastSavedAt;
}

}  // namespace dravik
