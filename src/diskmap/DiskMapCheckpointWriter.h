#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/DiskMapAccessLevel.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "platform/Clock.h"
#include "platform/Date.h"

namespace dravik {

// Hands one scan's results to the checkpoint store: numbers the
// checkpoints, writes at most one every 20 seconds unless forced, and takes
// the shared-bytes baseline at the end of an uncancelled scan. One per
// scan; its saves may come from the scan's progress thread and from the
// driver, and are serialised by its lock, held for a whole save.
class DiskMapCheckpointWriter {
public:
    static constexpr double kSpacingSeconds = 20;

    struct Scan {
        std::string volumeID;
        NativeDiskUsageScanner::ScanPlan plan;
        DiskMapAccessLevel accessLevel = DiskMapAccessLevel::unknown;
        std::uint64_t eventID = 0;
        Date generationStartedAt;
        std::optional<std::map<std::string, std::int64_t>> sharedBytesBaseline;  // from the checkpoint resumed
        std::optional<std::string> directory;
    };

    // `clock` outlives the writer.
    DiskMapCheckpointWriter(Scan scan, Clock& clock) : m_scan(std::move(scan)), m_clock(clock) {}

    // Builds and offers a checkpoint of `result`; a save that is not forced
    // is skipped (building nothing) within 20 seconds of the last written
    // one. A refused or failed write is retried by the next save, under a
    // new sequence number.
    void save(const NativeDiskUsageScanner::ScanResult& result, bool terminal, bool force);

    std::uint64_t sequence() const;
    std::optional<Date> lastSavedAt() const;

private:
    const Scan m_scan;
    Clock& m_clock;
    mutable std::mutex m_lock;
    std::uint64_t m_sequence = 0;       // guarded by m_lock; the last one built
    std::optional<Date> m_lastSavedAt;  // guarded by m_lock; when the last written one was built
};

}  // namespace dravik
