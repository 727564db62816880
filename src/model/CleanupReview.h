#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "cleanup/TrashEmptyingResult.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/ScanCandidate.h"
#include "model/CleanupSelection.h"
#include "model/MakeRoomDraft.h"
#include "model/MakeRoomPolicy.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/PickedItems.h"
#include "model/ScanLifecycle.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// Cleanup plans and the review sheet: from the cleanup list, from ids
// handed over, from a Make Room goal and from an app to uninstall to a plan
// under review; the sheet that shows it, then the outcome of what ran; and
// back again. Also the Make Room draft the goal's plan is made from.
//
// Threads and ownership: main thread. Listing a plan's build copies runs on
// a thread of the model's group; its result is taken only while the same
// preparation still waits for it on the same results.
class CleanupReview {
public:
    CleanupReview(const ModelEnvironment& environment, WorkingVolume& volume, ScanLifecycle& scan,
                  PickedItems& picks, ModelSettings& settings, ModelNavigation& navigation, ModelActivity& activity);
    CleanupReview(const CleanupReview&) = delete;
    CleanupReview& operator=(const CleanupReview&) = delete;

    // --- The plan, the sheet and the outcome, from the volume's session -------
    // The plan under review or being carried out.
    const Observable<std::optional<CleanupPlan>>& activePlan() const {
        return m_volume.session().activePlan;
    }
    // The one writer of a plan under review: the sheet takes it, and the
    // page it was opened from is forgotten until it is noted again.
    void setActivePlan(std::optional<CleanupPlan> plan);
    // The plan the sheet shows; it outlives activePlan so the sheet can show
    // the outcome; cleared when the sheet closes. It and the page the sheet
    // was opened from belong to the volume's session, like the plan.
    const Observable<std::optional<CleanupPlan>>& cleanupSheetPlan() const {
        return m_volume.session().cleanupSheetPlan;
    }
    std::optional<AppSection> cleanupReviewOpenedFrom() const { return m_volume.session()->cleanupReviewOpenedFrom; }
    void setCleanupReviewOpenedFrom(std::optional<AppSection> section) {
        m_volume.session()->cleanupReviewOpenedFrom = section;
    }
    // The Maintain Mode proposal opened for review.
    const Observable<std::optional<Uuid>>& scheduledCleanupReviewID() const {
        return m_volume.session().scheduledCleanupReviewID;
    }
    void setScheduledCleanupReviewID(std::optional<Uuid> id) { m_volume.session().scheduledCleanupReviewID.set(id); }
    // The scheduled-cleanup sheet closed: no proposal is under review any more.
    void clearScheduledCleanupReview() { setScheduledCleanupReviewID(std::nullopt); }
    // The receipt of the operation just finished, for the completion card,
    // and the outcome of the last Empty Trash shown with it.
    const Observable<std::optional<CleanupRecord>>& latestCleanup() const {
        return m_volume.session().latestCleanup;
    }
    void setLatestCleanup(std::optional<CleanupRecord> record) { m_volume.session().latestCleanup.set(std::move(record)); }
    const Observable<std::optional<TrashEmptyingResult>>& trashEmptyingResult() const {
        return m_volume.session().trashEmptyingResult;
    }
    void setTrashEmptyingResult(std::optional<TrashEmptyingResult> result) {
        m_volume.session().trashEmptyingResult.set(std::move(result));
    }

    // --- Preparing plans -------------------------------------------------------------
    // From the cleanup list.
    void prepareCleanupPlan();
    // From ids handed over (a separate plan: `done` gets the plan under
    // review, or none, on the main thread).
    void prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs,
                                    std::function<void(std::optional<CleanupPlan>)> done);
    // From a Make Room goal in bytes.
    void prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes);
    // The end of a run takes its plan's id out; true when it was a separate plan.
    bool takeSeparatePlan(const Uuid& planID) { return m_separatePlanIDs.erase(planID) > 0; }
    bool isSeparatePlan(const Uuid& planID) const { return m_separatePlanIDs.count(planID) > 0; }
    // The separate plans prepared and not yet ended by a run.
    const std::set<Uuid>& separatePlanIDs() const { return m_separatePlanIDs; }
    bool canExecute(const CleanupPlan& plan) const;

    // --- The review sheet ------------------------------------------------------------
    // The plan the review sheet shows: under review, running, or completed.
    std::optional<CleanupPlan> presentedCleanupSheetPlan() const;
    void closeCleanupSheet();
    void dismissCleanupCompletion();

    // --- Make Room ----------------------------------------------------------------------
    MakeRoomDraft& makeRoomDraft() { return m_makeRoomDraft; }
    const MakeRoomDraft& makeRoomDraft() const { return m_makeRoomDraft; }
    MakeRoomRecommendation makeRoomRecommendation() const;
    bool isInMakeRoomDraft(const ScanCandidate& candidate) const;
    void toggleMakeRoomCandidate(const ScanCandidate& candidate);

    // --- Uninstalling an app ---------------------------------------------------------
    bool canUninstall(const std::string& path) const;
    // Measures the app and its Library data, adds them to the results and
    // opens a review of origin uninstall.
    void uninstall(const std::string& appPath);
    // The bundle identifier of the app an uninstall plan removes (its first
    // ".app" item); nothing for other plans. Reads the disk.
    static std::optional<std::string> uninstalledBundleID(const CleanupPlan& plan);

private:
    std::optional<CleanupPlan> makePlan(const std::set<Uuid>& candidateIDs, CleanupOrigin origin);
    void putUnderReview(CleanupPlan plan);
    using Listed = std::function<void(std::optional<CleanupPlan>, std::optional<std::string> error)>;
    void listedForReview(CleanupPlan plan, Listed done);
    void openReview(CleanupPlan plan, std::function<void(const CleanupPlan&)> opened);
    void prepareUninstallPlan(const std::set<Uuid>& candidateIDs);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    ScanLifecycle& m_scan;
    PickedItems& m_picks;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;

    std::set<Uuid> m_separatePlanIDs;
    MakeRoomDraft m_makeRoomDraft;
    BackgroundSteps m_steps;
};

}  // namespace dravik
