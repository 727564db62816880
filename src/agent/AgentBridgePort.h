#pragma once

// What the agent bridge reads of the central model and asks of it: its
// published values and the few operations an agent request may start. The
// application hands the bridge AgentBridgeModelAdapter; tests hand it a fake.
//
// Threads: main thread only, like the model.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppSection.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "core/ScanSnapshot.h"
#include "model/CleanupActivity.h"
#include "model/MakeRoomPolicy.h"
#include "model/ScanPurpose.h"
#include "platform/Uuid.h"

namespace dravik {

class AgentBridgePort {
public:
    virtual ~AgentBridgePort() = default;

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

    // --- Turning a proposal into a review ---------------------------------------------
    // The current scan result of the volume shown.
    virtual const Observable<ScanSnapshot>& snapshot() const = 0;
    virtual bool hasUsableResults() const = 0;
    virtual bool cleanupResultsNeedRefresh() const = 0;
    // The paths the person keeps out of cleanups.
    virtual std::set<std::string> keptCandidatePaths() const = 0;
    virtual void setSection(AppSection section) = 0;
    // The Make Room planner over the model's results.
    virtual MakeRoomRecommendation recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                             const std::set<Uuid>& excludedCandidateIDs,
                                             const std::set<std::string>& keptPaths, Date now) = 0;
    // The candidate for a path an agent names, measured and added to the
    // results when the scan has none. `done` runs later on the main thread
    // with the candidate or the model's error.
    using CandidateDone = std::function<void(std::optional<ScanCandidate>, std::exception_ptr)>;
    virtual void agentCandidate(const std::string& path, const std::string& reason, CandidateDone done) = 0;
    // Builds a plan of exactly these candidates apart from the person's
    // selection and puts it under review; `done` runs later on the main
    // thread with the plan, or none (the reason published in errorMessage).
    using PlanDone = std::function<void(std::optional<CleanupPlan>)>;
    virtual void prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs, PlanDone done) = 0;
};

}  // namespace dravik
