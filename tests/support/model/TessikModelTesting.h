#pragma once

#include <cstdint>

#include "model/TessikModel.h"

namespace dravik {

// Puts the model into states no operation reaches on its own (a volume
// changed under a running step without a volume change, counters near their
// end, a scan or Empty Trash slot holding a test's own task).
class TessikModelTesting {
public:
    static void setHistoryVersion(TessikModel& m, std::uint64_t v) { m.receipts().m_version = Generation(v); }
    static void setStorageServiceGeneration(TessikModel& m, std::uint64_t v) { m.volume().m_generation = Generation(v); }
    static void setSelectedVolume(TessikModel& m, const StorageVolume& v) { m.volume().m_selectedVolume.set(v); }
    // The scan slot's thread ended with `result`, stopped or not.
    static void endScanTask(TessikModel& m, ScanSnapshot result, bool cancelled) {
        m.scan().scanTaskEnded(std::move(result), cancelled);
    }
    static void setScan(TessikModel& m, ScanPurpose purpose, BackgroundTask task) {
        m.volume().session()->scanPurpose = purpose;
        m.scan().m_scanTask = std::move(task);
    }
    // An Empty Trash in progress, as the slot holds it.
    static void setTrashTask(TessikModel& m, BackgroundTask task) { m.trash().m_trashTask = std::move(task); }
};

}  // namespace dravik
