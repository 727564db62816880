// Cleanup plans and the review sheet: from the cleanup list, from ids handed
// over and from a Make Room goal to a plan under review, and back again.
#include <algorithm>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/DeveloperToolScanning.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TessikError.h"
#include "model/TessikModel.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

// Reported when the model moved on while the copies were being listed: the activity left
// preparing, another plan became active, or a new snapshot replaced the plan's own.
constexpr const char* kListingChanged =
    "The cleanup results changed while Dravik listed the build copies. Nothing was moved.";
constexpr const char* kNothingOldLeft =
    "Cargo has rebuilt since the scan, so none of these copies are old any more. Nothing was moved.";

}  // namespace

// --- Making a plan -----------------------------------------------------------------

std::optional<CleanupPlan> TessikModel::makePlan(const std::set<Uuid>& candidateIDs, CleanupOrigin origin) {
    // Success leaves the activity at preparing, so the caller must end it through putUnderReview
    // or a listing; failure stores the message and goes back to idle itself. A missing planner is
    // thrown inside the try so that it leaves the same way as a planner error.
    m_cleanupActivity.set(CleanupActivity::preparing);
    try {
        if (!m_services.planner)
            throw TessikError::unavailable("Reconnect " + m_selectedVolume.value().name +
                                           " before preparing a cleanup plan.");
        return m_services.planner->makePlan(m_snapshot.value(), candidateIDs, origin);
    } catch (const std::exception& error) {
        m_errorMessage.set(localizedDescription(error));
        m_cleanupActivity.set(CleanupActivity::idle);
        return std::nullopt;
    }
}

void TessikModel::putUnderReview(CleanupPlan plan) {
    setActivePlan(std::move(plan));
    m_cleanupActivity.set(CleanupActivity::idle);
}

// Lists the parts on a background task and replies on the main executor. done gets either a listed
// plan or an error text, and is not called if the model has gone by then. This method leaves the
// activity alone, so done has to end the preparing state.
void TessikModel::listedForReview(CleanupPlan plan, Listed done) {
    const Uuid snapshotID = m_snapshot.value().id;
    const CargoBuildFolderAnalyzing* analyzer =
        m_services.buildFolders ? m_services.buildFolders : &DeveloperToolScanning::none();
    m_tasks.launch([weak = weak_from_this(), executor = m_mainExecutor, plan = std::move(plan), analyzer,
                    snapshotID, done = std::move(done)](std::stop_token stop) {
        std::optional<CleanupPlan> listed;
        std::optional<std::string> error;
        try {
            listed = plan.listingParts(*analyzer, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& failure) {
            error = localizedDescription(failure);
        }
        executor->post([weak, listed = std::move(listed), error = std::move(error), snapshotID, done]() mutable {
            auto model = weak.lock();
            if (!model) return;
            if (error) return done(*model, std::nullopt, std::move(error));
            // The model can change during the listing. The plan may go on only if the activity is
            // still preparing, nothing else is under review and the snapshot is the one noted at
            // launch; a plan made from one snapshot must not open over the results of another.
            if (model->m_cleanupActivity.value() != CleanupActivity::preparing || model->m_activePlan.value() ||
                model->m_snapshot.value().id != snapshotID)
                return done(*model, std::nullopt, std::string(kListingChanged));
            if (listed->items.empty()) return done(*model, std::nullopt, std::string(kNothingOldLeft));
            done(*model, std::move(listed), std::nullopt);
        });
    });
}

// This returns before the listing is done. Work that depends on the review belongs in opened,
// which runs once the plan is under review and not at all when the listing fails.
void TessikModel::openReview(CleanupPlan plan, std::function<void(TessikModel&, const CleanupPlan&)> opened) {
    listedForReview(std::move(plan), [opened = std::move(opened)](TessikModel& model, std::optional<CleanupPlan> listed,
                                                                  std::optional<std::string> error) {
        if (!listed) {
            // If the activity has already left preparing, something else set it, and going idle
            // here would overwrite that.
            if (model.m_cleanupActivity.value() == CleanupActivity::preparing)
                model.m_cleanupActivity.set(CleanupActivity::idle);
            model.m_errorMessage.set(std::move(error));
            return;
        }
        model.putUnderReview(*listed);
        opened(model, *listed);
    });
}

// --- The three preparations ---------------------------------------------------------

void TessikModel::prepareCleanupPlan() {
    if (m_cleanupActivity.value() != CleanupActivity::idle) return;
    // Stale results start a refresh and end the request. Nothing here resumes the plan afterwards,
    // so the review has to be asked for again.
    if (cleanupResultsNeedRefresh()) {
        if (m_section.value() != AppSection::clean) {
            m_section.set(AppSection::clean);
            m_notice.set("These results need a refresh first. Review once it finishes.");
        }
        refreshCleanupResultsIfNeeded();
        return;
    }
    if (!validateSelectedVolumeForWrite()) return;
    if (m_isScanning.value()) {
        m_errorMessage.set("Wait for the scan to finish before approving cleanup.");
        return;
    }
    if (!m_measuringPickIDs.value().empty()) {
        m_notice.set("Still measuring what you added. Review it in a moment.");
        return;
    }
    std::optional<CleanupPlan> plan = makePlan(m_selectedCandidateIDs.value(), CleanupOrigin::manual);
    if (!plan) return;

    // The selection is a bare set of ids and does not show which of them the policy would pick, so
    // the policy's choice is worked out again. With A and B as defaults and A, B and C selected, C
    // is the addition.
    std::set<Uuid> defaults;
    for (const ScanCandidate& candidate :
         ScanSelectionPolicy::defaultSelection(m_snapshot.value().candidates, keptPaths(), excludedSinceScanTest(), now()))
        defaults.insert(candidate.id);
    CleanupPlan ordered = plan->listingAddedFirst(defaults);

    // Noted before the listing, because the section can change while it runs. The field is written
    // only once the plan is under review, so a failed listing leaves its earlier value.
    const AppSection openedFrom = m_section.value();
    if (ordered.needsListing()) {
        openReview(std::move(ordered),
                   [openedFrom](TessikModel& model, const CleanupPlan&) { model.m_cleanupReviewOpenedFrom = openedFrom; });
        return;
    }
    putUnderReview(std::move(ordered));
    m_cleanupReviewOpenedFrom = openedFrom;
}

void TessikModel::prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs,
                                             std::function<void(std::optional<CleanupPlan>)> done) {
    // Moves done out of the parameter, so it may run once at most and only before this method
    // returns. Posting queues the callback on the main executor instead of calling it from inside
    // this call.
    auto deliver = [this, &done](std::optional<CleanupPlan> plan) {
        m_mainExecutor->post([done = std::move(done), plan = std::move(plan)] { done(plan); });
    };
    // Unlike the other two preparations, this one also refuses while a plan is under review. The
    // volume is validated last, so that check runs only when all the state checks pass.
    if (m_cleanupActivity.value() != CleanupActivity::idle || m_activePlan.value() || m_isScanning.value() ||
        cleanupResultsNeedRefresh() || !m_measuringPickIDs.value().empty() || !validateSelectedVolumeForWrite())
        return deliver(std::nullopt);
    std::optional<CleanupPlan> plan = makePlan(candidateIDs, CleanupOrigin::manual);
    if (!plan) return deliver(std::nullopt);
    m_separatePlanIDs.insert(plan->id);
    if (plan->needsListing()) {
        listedForReview(std::move(*plan), [done = std::move(done)](TessikModel& model, std::optional<CleanupPlan> listed,
                                                                   std::optional<std::string> error) {
            if (!listed) {
                if (model.m_cleanupActivity.value() == CleanupActivity::preparing)
                    model.m_cleanupActivity.set(CleanupActivity::idle);
                model.m_errorMessage.set(std::move(error));
                return done(std::nullopt);
            }
            model.putUnderReview(*listed);
            done(std::move(listed));
        });
        return;
    }
    // The model gets a copy because the plan itself is moved to the caller on the next line.
    putUnderReview(*plan);
    deliver(std::move(plan));
}

void TessikModel::prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) {
    if (m_cleanupActivity.value() != CleanupActivity::idle) return;
    if (cleanupResultsNeedRefresh()) {
        m_errorMessage.set(
            "Refresh the scan before reviewing a plan. Storage has changed since these results were collected.");
        return;
    }
    if (!validateSelectedVolumeForWrite()) return;
    if (m_isScanning.value()) {
        m_errorMessage.set("Wait for the scan to finish before reviewing a Make Room plan.");
        return;
    }
    std::optional<CleanupPlan> plan = makePlan(candidateIDs, CleanupOrigin::makeRoom);
    if (!plan) return;

    // Measures the plan as reviewed, after any listing, since listing can leave fewer items. Items
    // of 4 GB and 3 GB against a 10 GB goal give a notice; a sum equal to the goal gives none. The
    // target is captured by value because openReview can call this after the method has returned.
    auto checkCoverage = [targetBytes](TessikModel& model, const CleanupPlan& reviewed) {
        std::int64_t covered = 0;
        for (const CleanupPlanItem& item : reviewed.items) covered = saturatingAdd(covered, item.expectedSize);
        if (covered >= targetBytes) return;
        SharedFormatters& formatter = SharedFormatters::shared();
        model.m_notice.set("This plan covers " + formatter.bytes(covered) + " of your " + formatter.bytes(targetBytes) +
                           " goal.");
    };
    if (plan->needsListing()) {
        openReview(std::move(*plan), checkCoverage);
        return;
    }
    putUnderReview(*plan);
    checkCoverage(*this, *plan);
}

// --- The review sheet ------------------------------------------------------------------

std::optional<CleanupPlan> TessikModel::presentedCleanupSheetPlan() const {
    // A stored sheet shows only while something backs it: an active plan with its id, a latest
    // cleanup made from that plan, or any running cleanup. Otherwise it counts as closed, although
    // the stored value stays.
    const std::optional<CleanupPlan>& sheet = m_cleanupSheetPlan.value();
    if (!sheet) return std::nullopt;
    if (m_activePlan.value() && m_activePlan.value()->id == sheet->id) return sheet;
    if (m_latestCleanup.value() && m_latestCleanup.value()->planID == sheet->id) return sheet;
    if (m_cleanupActivity.value() == CleanupActivity::executing) return sheet;
    return std::nullopt;
}

void TessikModel::closeCleanupSheet() {
    const std::optional<CleanupPlan>& sheet = m_cleanupSheetPlan.value();
    if (m_activePlan.value() && sheet && m_activePlan.value()->id == sheet->id) {
        setActivePlan(std::nullopt);
        m_cleanupSheetPlan.set(std::nullopt);
        m_cleanupReviewOpenedFrom.reset();
        return;
    }
    // A finished cleanup is dismissed, which also chooses the section and notice. The sheet is
    // then cleared in either case, so it closes even when no plan or cleanup matches it.
    if (m_latestCleanup.value() && sheet && m_latestCleanup.value()->planID == sheet->id) dismissCleanupCompletion();
    m_cleanupSheetPlan.set(std::nullopt);
}

void TessikModel::dismissCleanupCompletion() {
    m_cleanupSheetPlan.set(std::nullopt);
    // This refers to the model's own value, so origin and recoverable are copied out before that
    // value is cleared.
    const std::optional<CleanupRecord>& latest = m_latestCleanup.value();
    const std::optional<CleanupOrigin> origin = latest ? std::optional(latest->origin) : std::nullopt;
    const bool recoverable = latest && !latest->recoveryItems.empty();
    m_latestCleanup.set(std::nullopt);
    m_trashEmptyingResult.set(std::nullopt);

    // The stored page matters only if it is explore or history and the origin does not decide. A
    // manual cleanup opened from history returns there, a Make Room cleanup goes to Make Room
    // whatever was stored, and without a usable page the clean section opens.
    std::optional<AppSection> page;
    if (m_cleanupReviewOpenedFrom == AppSection::explore || m_cleanupReviewOpenedFrom == AppSection::history)
        page = m_cleanupReviewOpenedFrom;
    m_cleanupReviewOpenedFrom.reset();

    if (origin == CleanupOrigin::makeRoom)
        m_section.set(AppSection::makeRoom);
    else if (origin == CleanupOrigin::uninstall)
        m_section.set(AppSection::explore);
    else
        m_section.set(page.value_or(AppSection::clean));
    m_notice.set(recoverable ? "Cleanup saved to Cleanup Receipts. Recovery remains available from Trash."
                             : "Cleanup saved to Cleanup Receipts.");
}

bool TessikModel::canExecute(const CleanupPlan& plan) const {
    // A plan holds only for the snapshot it was made from, so a new snapshot rules it out even on
    // the same volume. A plan without a volume id skips the volume comparison.
    const StorageVolume& volume = m_selectedVolume.value();
    return volume.isConnected && volume.isWritable && plan.snapshotID == m_snapshot.value().id &&
           (!plan.volumeID || *plan.volumeID == volume.id);
}

// --- Make Room ------------------------------------------------------------------------------

bool TessikModel::currentSnapshotIncludesAggressiveMakeRoomSearch() const {
    return m_aggressiveMakeRoomSnapshotID.value() == m_snapshot.value().id;
}

MakeRoomRecommendation TessikModel::makeRoomRecommendation() const {
    // Worked out anew on each call, so nothing has to be kept in step with the draft. The goal
    // counts decimal gigabytes: 20 becomes 20,000,000,000 bytes.
    return MakeRoomPolicy::recommend(m_snapshot.value(),
                                     saturatingMultiply(m_makeRoomDraft.targetGigabytes().value(), 1'000'000'000),
                                     m_makeRoomDraft.addedReviewCandidateIDs().value(),
                                     m_makeRoomDraft.includedSafeCandidateIDs().value(),
                                     m_makeRoomDraft.omittedCandidateIDs().value(), keptPaths(), now());
}

bool TessikModel::isInMakeRoomDraft(const ScanCandidate& candidate) const {
    const MakeRoomRecommendation recommendation = makeRoomRecommendation();
    auto holds = [&](const std::vector<Uuid>& ids) {
        return std::find(ids.begin(), ids.end(), candidate.id) != ids.end();
    };
    // A safe candidate counts as soon as the recommendation holds it. A review candidate must also
    // have been added to the draft, and an added id that the recommendation no longer lists does
    // not count.
    if (holds(recommendation.safeCandidateIDs)) return true;
    return m_makeRoomDraft.addedReviewCandidateIDs().value().count(candidate.id) > 0 &&
           holds(recommendation.reviewCandidateIDs);
}

void TessikModel::toggleMakeRoomCandidate(const ScanCandidate& candidate) {
    if (!candidate.isSelectable() || m_isScanning.value() || cleanupResultsNeedRefresh()) return;
    // A candidate already in the draft is omitted whatever its safety level. One outside it is
    // added through the call for its level, and a level other than review or safe adds nothing.
    if (isInMakeRoomDraft(candidate))
        m_makeRoomDraft.omitCandidate(candidate);
    else if (candidate.safety == SafetyLevel::review)
        m_makeRoomDraft.addReviewCandidate(candidate);
    else if (candidate.safety == SafetyLevel::safe)
        m_makeRoomDraft.includeSafeCandidate(candidate);
    m_makeRoomDraft.setLastSuggestedReviewCount(std::nullopt);
}

}  // namespace dravik
