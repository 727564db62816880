// Cleanup plans and the review sheet: from the cleanup list, from ids handed
// over, from a Make Room goal and from an app to uninstall to a plan under
// review, and back again.

#include "model/CleanupReview.h"

#include <algorithm>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/DeveloperToolScanning.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TessikError.h"
#include "model/AppUninstallTarget.h"
#include "platform/Bundle.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

// Used when the listing comes back after the review it was for has lost its footing: another
// activity, another plan or another snapshot.
constexpr const char* kListingChanged =
    "The cleanup results changed while Dravik listed the build copies. Nothing was moved.";
constexpr const char* kNothingOldLeft =
    "Cargo has rebuilt since the scan, so none of these copies are old any more. Nothing was moved.";

// A case-sensitive test of the last four characters. "/Applications/Foo.app" passes, while
// "Foo.APP" and "Foo.app/" with a trailing slash do not.
bool endsWithApp(std::string_view path) { return path.size() >= 4 && path.substr(path.size() - 4) == ".app"; }

}  // namespace

// Only references to the environment and the other model parts are kept, so these must outlive
// this object. m_steps is declared last in the class and is therefore destroyed first, while the
// draft and the set of separate ids still exist.
CleanupReview::CleanupReview(const ModelEnvironment& environment, WorkingVolume& volume, ScanLifecycle& scan,
                             PickedItems& picks, ModelSettings& settings, ModelNavigation& navigation,
                             ModelActivity& activity)
    : m_env(environment),
      m_volume(volume),
      m_scan(scan),
      m_picks(picks),
      m_settings(settings),
      m_navigation(navigation),
      m_activity(activity),
      m_steps(environment.mainExecutor, environment.tasks) {}

// Clearing the plan deliberately leaves the sheet's plan and the opened-from page alone. A run
// clears activePlan before it starts, and the sheet still needs its own copy to show progress and
// the outcome, and the page to return to afterwards.
void CleanupReview::setActivePlan(std::optional<CleanupPlan> plan) {
    // Noted before the move below, because a moved-from optional still reports a value and could
    // not be asked afterwards.
    const bool isPlan = plan.has_value();
    VolumeSessionSlot& session = m_volume.session();
    session.activePlan.set(std::move(plan));
    if (isPlan) {
        session.cleanupSheetPlan.set(session.activePlan.value());
        session->cleanupReviewOpenedFrom.reset();
    }
}

// --- Making a plan -----------------------------------------------------------------

std::optional<CleanupPlan> CleanupReview::makePlan(const std::set<Uuid>& candidateIDs, CleanupOrigin origin) {
    // On success the activity stays at preparing, so the caller must end it, through
    // putUnderReview or the failure branch of a listing. Otherwise cleanupIsIdle would keep
    // refusing later preparations. Only the failure path here returns to idle itself.
    m_activity.setCleanupActivity(CleanupActivity::preparing);
    try {
        // Thrown rather than reported in place, so that a missing planner and a planner that fails
        // share one path: the message is shown, the activity returns to idle and the caller gets
        // none.
        if (!m_volume.planner())
            throw TessikError::unavailable("Reconnect " + m_volume.selectedVolume()->name +
                                           " before preparing a cleanup plan.");
        return m_volume.planner()->makePlan(m_scan.snapshot().value(), candidateIDs, origin);
    } catch (const std::exception& error) {
        m_navigation.setErrorMessage(localizedDescription(error));
        m_activity.setCleanupActivity(CleanupActivity::idle);
        return std::nullopt;
    }
}

// The last step of a successful preparation. It resets the opened-from page through setActivePlan,
// so a caller that wants to remember the page must set it after this call, not before.
void CleanupReview::putUnderReview(CleanupPlan plan) {
    setActivePlan(std::move(plan));
    m_activity.setCleanupActivity(CleanupActivity::idle);
}

// Turns a plan that needs listing into one with its parts listed, off the main thread, and answers
// with either a plan or an error text. It changes neither the activity nor the active plan; the
// callers do that in `done`.
void CleanupReview::listedForReview(CleanupPlan plan, Listed done) {
    // Remembered now so the result can be matched against the snapshot on show when the listing
    // ends. A plan belongs to one snapshot, and canExecute would refuse it on another.
    const Uuid snapshotID = m_scan.snapshot()->id;
    // Without a build folder service the shared none() analyzer stands in, so listingParts gets a
    // valid reference either way.
    const CargoBuildFolderAnalyzing* analyzer =
        m_volume.services().buildFolders ? m_volume.services().buildFolders : &DeveloperToolScanning::none();
    struct Listing {
        std::optional<CleanupPlan> listed;
        std::optional<std::string> error;
    };
    m_steps.run(
        [plan = std::move(plan), analyzer](std::stop_token stop) {
            Listing listing;
            try {
                // Works on the plan moved into this closure and on the analyzer pointer alone, so
                // the background thread touches no member of this object.
                listing.listed = plan.listingParts(*analyzer, stop);
            } catch (const CancellationError&) {
                // A cancelled listing is passed on as a cancellation and not turned into an error
                // text, so stopping the work is not reported to the person as a failure.
                throw;
            } catch (const std::exception& failure) {
                listing.error = localizedDescription(failure);
            }
            return listing;
        },
        [this, snapshotID, done = std::move(done)](Listing listing) {
            // Checked first because `listed` is empty when an error is set, and the emptiness test
            // further down dereferences it.
            if (listing.error) return done(std::nullopt, std::move(listing.error));
            // The main thread was free while the listing ran, so all three conditions are tested
            // again: still preparing, no other plan under review, and the same snapshot. If one
            // fails, the listed plan is dropped instead of replacing newer state.
            if (m_activity.cleanupActivity().value() != CleanupActivity::preparing || activePlan().value() ||
                m_scan.snapshot()->id != snapshotID)
                return done(std::nullopt, std::string(kListingChanged));
            if (listing.listed->items.empty()) return done(std::nullopt, std::string(kNothingOldLeft));
            done(std::move(listing.listed), std::nullopt);
        });
}

// Shared by the cleanup list and Make Room. `opened` runs only on success and after
// putUnderReview, so what it sets, such as the opened-from page, is not wiped by setActivePlan.
void CleanupReview::openReview(CleanupPlan plan, std::function<void(const CleanupPlan&)> opened) {
    listedForReview(std::move(plan), [this, opened = std::move(opened)](std::optional<CleanupPlan> listed,
                                                                        std::optional<std::string> error) {
        if (!listed) {
            // Only a preparation still in progress is ended here. If another activity has taken
            // over in the meantime, setting idle would make that one look finished and let a
            // second one start beside it.
            if (m_activity.cleanupActivity().value() == CleanupActivity::preparing)
                m_activity.setCleanupActivity(CleanupActivity::idle);
            m_navigation.setErrorMessage(std::move(error));
            return;
        }
        putUnderReview(*listed);
        opened(*listed);
    });
}

// --- The three preparations ---------------------------------------------------------

void CleanupReview::prepareCleanupPlan() {
    // The checks run from the cheapest and most basic to the plan itself, and each one returns
    // before the activity changes, so a refusal leaves nothing to undo.
    if (!m_activity.cleanupIsIdle()) return;
    // Stale results start a refresh and no plan is made; the person has to ask again afterwards.
    // From another page they are first taken to the cleanup page and told why, while on that page
    // the refresh simply starts.
    if (m_scan.cleanupResultsNeedRefresh()) {
        if (m_navigation.section().value() != AppSection::clean) {
            m_navigation.setSection(AppSection::clean);
            m_navigation.setNotice("These results need a refresh first. Review once it finishes.");
        }
        m_scan.refreshCleanupResultsIfNeeded();
        return;
    }
    if (!m_volume.validateSelectedVolumeForWrite()) return;
    if (m_activity.isScanning().value()) {
        m_navigation.setErrorMessage("Wait for the scan to finish before approving cleanup.");
        return;
    }
    // A pick still being measured is not yet a finished candidate, so a plan made now could leave
    // out something the person has just added.
    if (!m_picks.measuringPickIDs().value().empty()) {
        m_navigation.setNotice("Still measuring what you added. Review it in a moment.");
        return;
    }
    std::optional<CleanupPlan> plan =
        makePlan(m_volume.session().selectedCandidateIDs().value(), CleanupOrigin::manual);
    if (!plan) return;

    // The selection the policy would make by itself for these candidates, with the current kept
    // paths, exclusions and time. The plan is ordered against this set, so it is computed from the
    // same snapshot the plan was made from.
    std::set<Uuid> defaults;
    for (const ScanCandidate& candidate :
         ScanSelectionPolicy::defaultSelection(m_scan.snapshot()->candidates, m_settings.keptPaths(),
                                               m_settings.excludedSinceScanTest(), m_env.now()))
        defaults.insert(candidate.id);
    CleanupPlan ordered = plan->listingAddedFirst(defaults);

    // Read before the review opens, because a listing takes time and the person may have moved to
    // another page when it ends.
    const AppSection openedFrom = m_navigation.section().value();
    if (ordered.needsListing()) {
        openReview(std::move(ordered),
                   [this, openedFrom](const CleanupPlan&) { setCleanupReviewOpenedFrom(openedFrom); });
        return;
    }
    putUnderReview(std::move(ordered));
    setCleanupReviewOpenedFrom(openedFrom);
}

// Every path either hands `done` to the listing or goes through `deliver`, which moves it away, so
// it must be used at most once. Refusals that come from the state tests below give the caller none
// without setting a message of their own.
void CleanupReview::prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs,
                                               std::function<void(std::optional<CleanupPlan>)> done) {
    // The answer always reaches the caller, also when the model is gone by then.
    auto deliver = [this, &done](std::optional<CleanupPlan> plan) {
        // Posted instead of called directly, so `done` does not run inside this call and the
        // caller can finish its own work first. The closure holds no pointer to this object.
        m_env.mainExecutor->post([done = std::move(done), plan = std::move(plan)] { done(plan); });
    };
    if (!m_activity.cleanupIsIdle() || activePlan().value() || m_activity.isScanning().value() ||
        m_scan.cleanupResultsNeedRefresh() || !m_picks.measuringPickIDs().value().empty() ||
        !m_volume.validateSelectedVolumeForWrite())
        return deliver(std::nullopt);
    std::optional<CleanupPlan> plan = makePlan(candidateIDs, CleanupOrigin::manual);
    if (!plan) return deliver(std::nullopt);
    // Noted before the review opens, so a run of this plan can be told apart from one made from
    // the cleanup list. finishCleanup looks the id up through takeSeparatePlan, which also removes
    // it.
    m_separatePlanIDs.insert(plan->id);
    if (plan->needsListing()) {
        listedForReview(std::move(*plan), [this, done = std::move(done)](std::optional<CleanupPlan> listed,
                                                                          std::optional<std::string> error) {
            if (!listed) {
                if (m_activity.cleanupActivity().value() == CleanupActivity::preparing)
                    m_activity.setCleanupActivity(CleanupActivity::idle);
                m_navigation.setErrorMessage(std::move(error));
                return done(std::nullopt);
            }
            putUnderReview(*listed);
            done(std::move(listed));
        });
        return;
    }
    putUnderReview(*plan);
    deliver(std::move(plan));
}

// Unlike the cleanup list, stale results only give a message here and no refresh is started.
void CleanupReview::prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes) {
    if (!m_activity.cleanupIsIdle()) return;
    if (m_scan.cleanupResultsNeedRefresh()) {
        m_navigation.setErrorMessage(
            "Refresh the scan before reviewing a plan. Storage has changed since these results were collected.");
        return;
    }
    if (!m_volume.validateSelectedVolumeForWrite()) return;
    if (m_activity.isScanning().value()) {
        m_navigation.setErrorMessage("Wait for the scan to finish before reviewing a Make Room plan.");
        return;
    }
    std::optional<CleanupPlan> plan = makePlan(candidateIDs, CleanupOrigin::makeRoom);
    if (!plan) return;

    // Run on the plan that is really under review, since listing can change the items and with
    // them the total. targetBytes is captured by value because the listing may call this after the
    // function has returned.
    auto checkCoverage = [this, targetBytes](const CleanupPlan& reviewed) {
        std::int64_t covered = 0;
        for (const CleanupPlanItem& item : reviewed.items) covered = saturatingAdd(covered, item.expectedSize);
        // Falling short is a notice, not a refusal. With items of 3 GB and 4 GB and a goal of 10
        // GB, the review still opens and the notice names 7 of 10; at 10 or more nothing is said.
        if (covered >= targetBytes) return;
        SharedFormatters& formatter = SharedFormatters::shared();
        m_navigation.setNotice("This plan covers " + formatter.bytes(covered) + " of your " +
                               formatter.bytes(targetBytes) + " goal.");
    };
    if (plan->needsListing()) {
        openReview(std::move(*plan), checkCoverage);
        return;
    }
    putUnderReview(*plan);
    checkCoverage(*plan);
}

// A plan without a volume id passes the volume test, but its snapshot must still be the current
// one. A rescan therefore invalidates a plan that is already open.
bool CleanupReview::canExecute(const CleanupPlan& plan) const {
    const StorageVolume& volume = m_volume.selectedVolume().value();
    return volume.isConnected && volume.isWritable && plan.snapshotID == m_scan.snapshot()->id &&
           (!plan.volumeID || *plan.volumeID == volume.id);
}

// --- The review sheet ------------------------------------------------------------------

std::optional<CleanupPlan> CleanupReview::presentedCleanupSheetPlan() const {
    const std::optional<CleanupPlan>& sheet = cleanupSheetPlan().value();
    if (!sheet) return std::nullopt;
    // The sheet's plan is shown while it is under review, once its receipt is the latest, or
    // during a run. The run needs its own case because activePlan is already cleared then and the
    // receipt does not exist yet. In other states a leftover sheet plan stays hidden.
    if (activePlan().value() && activePlan().value()->id == sheet->id) return sheet;
    if (latestCleanup().value() && latestCleanup().value()->planID == sheet->id) return sheet;
    if (m_activity.cleanupActivity().value() == CleanupActivity::executing) return sheet;
    return std::nullopt;
}

void CleanupReview::closeCleanupSheet() {
    const std::optional<CleanupPlan>& sheet = cleanupSheetPlan().value();
    // Closing during review withdraws the plan: nothing has run, so there is no receipt to dismiss
    // and no page change. During a run neither id matches, so only the sheet goes and the run
    // continues.
    if (activePlan().value() && sheet && activePlan().value()->id == sheet->id) {
        setActivePlan(std::nullopt);
        m_volume.session().cleanupSheetPlan.set(std::nullopt);
        setCleanupReviewOpenedFrom(std::nullopt);
        return;
    }
    if (latestCleanup().value() && sheet && latestCleanup().value()->planID == sheet->id) dismissCleanupCompletion();
    m_volume.session().cleanupSheetPlan.set(std::nullopt);
}

void CleanupReview::dismissCleanupCompletion() {
    m_volume.session().cleanupSheetPlan.set(std::nullopt);
    // A reference into the session, so the origin and the recoverable flag are copied out before
    // setLatestCleanup empties it below.
    const std::optional<CleanupRecord>& latest = latestCleanup().value();
    const std::optional<CleanupOrigin> origin = latest ? std::optional(latest->origin) : std::nullopt;
    const bool recoverable = latest && !latest->recoveryItems.empty();
    setLatestCleanup(std::nullopt);
    setTrashEmptyingResult(std::nullopt);

    std::optional<AppSection> page;
    const std::optional<AppSection> openedFrom = cleanupReviewOpenedFrom();
    // Only these two pages are returned to. A review opened from any other page falls back to the
    // cleanup page, unless its origin decides the destination below.
    if (openedFrom == AppSection::explore || openedFrom == AppSection::history) page = openedFrom;
    setCleanupReviewOpenedFrom(std::nullopt);

    if (origin == CleanupOrigin::makeRoom)
        m_navigation.setSection(AppSection::makeRoom);
    else if (origin == CleanupOrigin::uninstall)
        m_navigation.setSection(AppSection::explore);
    else
        m_navigation.setSection(page.value_or(AppSection::clean));
    m_navigation.setNotice(recoverable ? "Cleanup saved to Cleanup Receipts. Recovery remains available from Trash."
                                       : "Cleanup saved to Cleanup Receipts.");
}

// --- Make Room ------------------------------------------------------------------------------

MakeRoomRecommendation CleanupReview::makeRoomRecommendation() const {
    // Computed anew on each call, so it follows the current snapshot, draft, kept paths and time.
    // The goal is in decimal gigabytes: 20 becomes 20,000,000,000 bytes, and a huge entry
    // saturates instead of overflowing.
    return MakeRoomPolicy::recommend(m_scan.snapshot().value(),
                                     saturatingMultiply(m_makeRoomDraft.targetGigabytes().value(), 1'000'000'000),
                                     m_makeRoomDraft.addedReviewCandidateIDs().value(),
                                     m_makeRoomDraft.includedSafeCandidateIDs().value(),
                                     m_makeRoomDraft.omittedCandidateIDs().value(), m_settings.keptPaths(),
                                     m_env.now());
}

bool CleanupReview::isInMakeRoomDraft(const ScanCandidate& candidate) const {
    const MakeRoomRecommendation recommendation = makeRoomRecommendation();
    auto holds = [&](const std::vector<Uuid>& ids) {
        return std::find(ids.begin(), ids.end(), candidate.id) != ids.end();
    };
    // A safe candidate is in the draft as soon as the recommendation lists it. A review candidate
    // must also have been added by the person, because its presence in the recommendation alone
    // may be just a suggestion.
    if (holds(recommendation.safeCandidateIDs)) return true;
    return m_makeRoomDraft.addedReviewCandidateIDs().value().count(candidate.id) > 0 &&
           holds(recommendation.reviewCandidateIDs);
}

void CleanupReview::toggleMakeRoomCandidate(const ScanCandidate& candidate) {
    if (!candidate.isSelectable() || m_activity.isScanning().value() || m_scan.cleanupResultsNeedRefresh()) return;
    // Membership is tested first, so a second toggle takes the candidate out whatever its safety
    // level. A candidate outside the draft that is neither review nor safe is not added.
    if (isInMakeRoomDraft(candidate))
        m_makeRoomDraft.omitCandidate(candidate);
    else if (candidate.safety == SafetyLevel::review)
        m_makeRoomDraft.addReviewCandidate(candidate);
    else if (candidate.safety == SafetyLevel::safe)
        m_makeRoomDraft.includeSafeCandidate(candidate);
    m_makeRoomDraft.setLastSuggestedReviewCount(std::nullopt);
}

// --- Uninstalling an app ------------------------------------------------------------------------

bool CleanupReview::canUninstall(const std::string& path) const {
    if (!endsWithApp(path)) return false;
    // Looks at the parent folders only, so an app nested in another bundle is refused:
    // "/Applications/Outer.app/Contents/Helper.app" fails on its "Outer.app" component.
    for (const std::string& component : PathRules::pathComponents(PathRules::deletingLastComponent(path)))
        if (endsWithApp(component)) return false;
    if (!m_picks.canPickForCleanup(path) || m_picks.isMeasuring(path)) return false;
    // Read last because it goes to the disk. An app without an identifier is refused, and so is
    // Dravik's own bundle.
    const auto identifier = Bundle::bundleIdentifier(path);
    return identifier && *identifier != Bundle::kMainBundleIdentifier;
}

void CleanupReview::uninstall(const std::string& appPath) {
    if (!canUninstall(appPath) || !m_volume.scanner()) return;
    const std::optional<AppUninstallTarget> found = AppUninstallTarget::find(appPath, m_env.startupHomeURL);
    if (!found) {
        m_navigation.setErrorMessage("Dravik could not read which app this is, so nothing was picked.");
        return;
    }
    const AppUninstallTarget target = *found;
    // Tested before the measuring starts; executeActivePlan tests again, since the app can be
    // opened while the plan is being reviewed.
    if (m_env.workspace->runningApplicationCount(target.bundleID) > 0) {
        m_navigation.setErrorMessage("Quit " + target.name + " first, then uninstall it.");
        return;
    }
    const Uuid snapshotID = m_scan.snapshot()->id;
    m_navigation.setNotice("Finding everything " + target.name + " keeps\u2026");

    // Shared by the two functions below: the first fills it while measuring and the second reads
    // it afterwards. Shared ownership keeps it alive for both after this call returns.
    auto measured = std::make_shared<std::vector<ScanCandidate>>();
    m_picks.measure(
        appPath,
        [scanner = m_volume.scanner(), target, measured] {
            for (const AppUninstallTarget::Item& item : target.items) {
                try {
                    measured->push_back(scanner->pickedCandidate(item.url, target.displayName(item),
                                                                 target.reason(item), target.impact(item)));
                } catch (const std::exception&) {
                    // An item that cannot be measured stays out; the others go on.
                }
            }
        },
        [this, target, snapshotID, measured] {
            // The bundle is first in target.items and failed items are skipped, so a different
            // path at the front means the bundle itself could not be measured. Its Library data is
            // then not offered alone. A changed snapshot also ends the attempt.
            if (m_scan.snapshot()->id != snapshotID || measured->empty() ||
                measured->front().path != PathRules::standardize(target.appURL)) {
                m_navigation.setErrorMessage("Dravik could not measure " + target.name + ", so nothing was picked.");
                return;
            }
            std::vector<ScanCandidate> candidates = m_scan.snapshot()->candidates;
            std::set<Uuid> chosen;
            for (const ScanCandidate& item : *measured) {
                // A selectable candidate already in the results for the same path is reused with
                // its id, so the path is not listed and counted twice. Otherwise the measured item
                // is added as a new candidate.
                auto same = std::find_if(candidates.begin(), candidates.end(), [&](const ScanCandidate& c) {
                    return c.path == item.path && c.isSelectable();
                });
                if (same != candidates.end()) {
                    chosen.insert(same->id);
                } else {
                    candidates.push_back(item);
                    chosen.insert(item.id);
                }
            }
            // Must come before prepareUninstallPlan, which plans from the published snapshot and
            // has to find the newly added ids there.
            m_scan.publishCandidates(std::move(candidates));
            m_navigation.setNotice(std::nullopt);
            m_scan.saveSnapshotQuietly(m_scan.snapshot().value());
            prepareUninstallPlan(chosen);
        });
}

void CleanupReview::prepareUninstallPlan(const std::set<Uuid>& candidateIDs) {
    // Tested again because measuring took time and a scan or another cleanup may have begun since
    // uninstall was called.
    if (!m_activity.cleanupIsIdle() || m_activity.isScanning().value()) return;
    if (!m_volume.validateSelectedVolumeForWrite()) return;
    try {
        if (!m_volume.planner())
            throw TessikError::unavailable("Reconnect " + m_volume.selectedVolume()->name + " before uninstalling.");
        // Planned and put under review in one step on the main thread, so the activity never
        // passes through preparing and a failure has nothing to reset.
        setActivePlan(m_volume.planner()->makePlan(m_scan.snapshot().value(), candidateIDs, CleanupOrigin::uninstall));
    } catch (const std::exception& error) {
        m_navigation.setErrorMessage(localizedDescription(error));
    }
}

std::optional<std::string> CleanupReview::uninstalledBundleID(const CleanupPlan& plan) {
    if (plan.origin != CleanupOrigin::uninstall) return std::nullopt;
    // Items are tried in plan order and the search ends at the first bundle, even if its
    // identifier cannot be read.
    for (const CleanupPlanItem& item : plan.items)
        if (endsWithApp(item.path)) return Bundle::bundleIdentifier(item.path);
    return std::nullopt;
}

}  // namespace dravik
