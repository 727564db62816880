#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppSection.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "model/CleanupActivity.h"
#include "platform/Uuid.h"

namespace dravik {

// What the Cleanup Receipts page reads of the central model and calls on
// it. The application's is CleanupReceiptsModelAdapter; tests record.
// Pointers and references stay valid until the model next changes, so the
// page copies what it keeps. Main thread only.
class CleanupReceiptsPort {
public:
    virtual ~CleanupReceiptsPort() = default;

    // The selected volume's receipts, newest first, and the one the page
    // shows (the chosen one, else the newest; none without receipts).
    virtual std::vector<const CleanupRecord*> selectedVolumeHistory() const = 0;
    virtual const CleanupRecord* selectedHistoryRecord() const = 0;
    virtual const std::optional<Uuid>& selectedHistoryID() const = 0;
    // Changes whenever any receipt does.
    virtual std::uint64_t historyVersion() const = 0;
    virtual const StorageVolume& selectedVolume() const = 0;
    virtual bool isVolumeConnected(const CleanupRecord& record) const = 0;
    virtual bool isScanning() const = 0;
    virtual CleanupActivity cleanupActivity() const = 0;

    virtual void setSelectedHistoryID(std::optional<Uuid> id) = 0;
    virtual void setSection(AppSection section) = 0;
    virtual void openTrash(const CleanupRecord& record) = 0;
    virtual void restore(const CleanupRecord& record, std::optional<Uuid> only) = 0;

    // `changed` runs after any reading above changed, until the observation ends.
    [[nodiscard]] virtual Observation observe(std::function<void()> changed) const = 0;
};

}  // namespace dravik
