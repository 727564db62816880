#pragma once

// What the agent bridge reads of the central model and asks of it: its
// published values and the few operations an agent request may start. The
// application hands the bridge TessikAgentModel; tests hand it a fake.
//
// Threads: main thread only, like the model.

#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "model/CleanupActivity.h"
#include "model/ScanPurpose.h"
#include "platform/Uuid.h"

namespace dravik {

class AgentModelPort {
public:
    virtual ~AgentModelPort() = default;

    virtual const Observable<std::optional<CleanupPlan>>& activePlan() const = 0;
    // Receipts, newest first.
    virtual const Observable<std::vector<CleanupRecord>>& history() const = 0;
    virtual const Observable<CleanupActivity>& cleanupActivity() const = 0;
    // Every assignment of a text is one publication, the same text again too.
    virtual const Observable<std::optional<std::string>>& errorMessage() const = 0;
    virtual const Observable<bool>& isScanning() const = 0;
    virtual const Observable<std::vector<StorageVolume>>& availableVolumes() const = 0;
    // The volume the application shows.
    virtual const Observable<StorageVolume>& selectedVolume() const = 0;
    virtual const Observable<bool>& maintainIsWorking() const = 0;

    virtual void setNotice(std::optional<std::string> text) = 0;
    virtual void refreshVolumes() = 0;
    // False after publishing the reason in errorMessage.
    virtual bool validateSelectedVolumeForRead() = 0;
    virtual void beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) = 0;
    // Puts the receipt's items back from the Trash (only the one recovery
    // item `only`, when given); returns at once, the activity is restoring
    // while it runs, and the receipt in history changes when it ends.
    virtual void restore(const CleanupRecord& record, std::optional<Uuid> only) = 0;
};

}  // namespace dravik
