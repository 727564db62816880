#pragma once

#include <cstdint>

#include "model/TessikModel.h"

namespace dravik {

// Puts the model into states no operation reaches on its own: a volume
// changed under a running step without a volume change, a counter near its
// end, a scan that ended stopped after its scanner had finished.
class TessikModelTesting {
public:
    static void setHistoryVersion(TessikModel& m, std::uint64_t v) { m.receipts().m_version = Generation(v); }
    static void setStorageServiceGeneration(TessikModel& m, std::uint64_t v) { m.volume().m_generation = Generation(v); }
    static void setSelectedVolume(TessikModel& m, const StorageVolume& v) { m.volume().m_selectedVolume.set(v); }
    // The scan slot's thread ended with `result`, stopped or not.
    static void endScanTask(TessikModel& m, ScanSnapshot result, bool cancelled) {
        m.scan().scanTaskEnded(std::move(result), cancelled);
    }
};

}  // namespace dravik
