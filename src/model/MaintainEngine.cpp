/*
 * Runs unattended cleanup as a chain of short main-thread steps, each started by the single
 * wake-up, a scan's end or a notification answer. A wake-up starts final removal, a safety scan
 * for a proposal whose notice is over, or a routine check, or else waits again. The routine check
 * announces a proposal and then stores it in the settings; the safety scan tests that proposal
 * again, withdraws the announcement and starts the cleanup on a background thread. Because
 * settings can change between two steps, the later ones compare generations and settings with
 * those they began with before they act.
 */
#include "model/MaintainEngine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/SharedFormatters.h"
#include "maintain/MaintainModePolicy.h"
#include "model/CleanupReview.h"
#include "model/CleanupRun.h"
#include "model/CleanupSlot.h"
#include "model/MaintainAccess.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/ScanLifecycle.h"
#include "model/TessikModel.h"
#include "model/WorkingVolume.h"

namespace dravik {

namespace {

constexpr const char* kIncompleteCheck =
    "Maintain Mode did not schedule cleanup because the read-only scan was incomplete.";
constexpr const char* kNothingNeedsAttention = "Maintain Mode check complete. Nothing approved needs attention.";
constexpr const char* kCheckedInRemindersOnly =
    "Notifications are unavailable, so Maintain Mode completed this check in reminders-only mode. Nothing will move "
    "automatically.";
constexpr const char* kIncompleteSafetyScan =
    "Automatic cleanup was skipped because the fresh safety scan was incomplete.";
constexpr const char* kPermissionGone =
    "Automatic cleanup was cancelled because notifications are no longer allowed. No files were moved.";
constexpr const char* kEverythingChanged =
    "Automatic cleanup was skipped because every scheduled item changed or disappeared.";
constexpr const char* kNoServices =
    "The startup disk isn\u2019t available right now. Maintain Mode stopped without changing anything.";
constexpr const char* kNotStartup =
    "Maintain Mode checks only the startup volume. Select it first; external volumes remain review-only.";
constexpr const char* kTurnOnFirst = "Turn on Maintain Mode before running a maintenance check.";
constexpr const char* kCheckAfterCurrent = "Dravik will check Maintain Mode after the current operation finishes.";

std::string groups(std::int64_t n) { return std::to_string(n) + (n == 1 ? " group" : " groups"); }

// Adds up the announced sizes and stops at INT64_MAX instead of overflowing. With a total of
// INT64_MAX - 10 and an item of 25, the total exceeds INT64_MAX - 25, so the result is INT64_MAX.
// The test for a positive size comes first because INT64_MAX minus a negative size would itself
// overflow.
std::int64_t expectedBytes(const MaintainProposal& proposal) {
    std::int64_t total = 0;
    for (const MaintainProposalItem& item : proposal.items)
        total = item.expectedSize > 0 && total > INT64_MAX - item.expectedSize ? INT64_MAX : total + item.expectedSize;
    return total;
}

}  // namespace

// One run of a scan's hand-off: what it started from, and the model's
// continuation, called exactly once when the handler is over.
struct MaintainEngine::Handler {
    // The moment the scan was handed over. Later steps count their retry and cadence dates from
    // it, however long the notification answers took.
    Date now;
    // Filled, like `services`, by finishMaintainExecution() only. A routine check leaves both at 0
    // and hands its own generation to proposalPosted().
    std::uint64_t authorization = 0;  // g0
    std::uint64_t services = 0;       // s0
    std::optional<Uuid> proposalID;   // execution only
    std::function<void()> done;

    // Emptying `done` before calling it makes a second finish(), even one from inside the
    // continuation, do nothing.
    void finish() {
        if (auto call = std::exchange(done, nullptr)) call();
    }
};

std::shared_ptr<MaintainEngine> MaintainEngine::install(const std::shared_ptr<TessikModel>& model,
                                                        ClockReading reading) {
    // The default reading captures the environment's clock handle, not the model, so the engine's
    // stored function does not keep its owner alive.
    if (!reading)
        reading = [clock = model->environment().clock] { return ContinuousClockReading::now(*clock); };
    TessikModel& m = *model;
    Parts parts{m.environment(), m.settings(), m.navigation(), m.activity(),    m.volume(),      m.receipts(),
                m.maintain(),    m.scan(),     m.review(),     m.cleanupSlot(), m.cleanup()};
    auto engine = std::make_shared<MaintainEngine>(parts, model, std::move(reading));
    m.maintain().setHooks(engine);
    // Gives the authority the present settings at once, so it does not start from its default
    // state.
    engine->maintainAuthorityChanged();
    return engine;
}

// The weak pointer aliases: it points at m_parts but shares the model's life, so lock() succeeds
// only while the model lives, and then holds the model rather than the engine. If `model` has
// already expired, every later lock() gives null and the methods return early.
MaintainEngine::MaintainEngine(Parts parts, std::weak_ptr<const void> model, ClockReading reading)
    : m_parts(parts),
      m_model(std::shared_ptr<Parts>(model.lock(), &m_parts)),
      m_reading(std::move(reading)),
      m_steps(parts.environment.mainExecutor, parts.environment.tasks) {}

// Copies the settings into the shared authority, which the cleanup thread asks before each item.
// That thread cannot read the preferences itself, so a change reaches a running cleanup only
// through a call to this method.
void MaintainEngine::maintainAuthorityChanged() {
    auto model = m_model.lock();
    if (!model) return;
    const AppPreferences& preferences = model->settings.preferences();
    m_authority->update({model->maintain.maintainAuthorizationGeneration(), preferences.maintainMode.enabled,
                         preferences.maintainMode.operation, maintainWithholding(preferences),
                         preferences.maintainMode.permanentlyRemoveStagedItems});
}

// Edits the live preferences. A copy taken earlier does not see the change, while a reference from
// preferences() must not be relied on to keep the old value.
void MaintainEngine::write(Parts& parts, const std::function<void(MaintainModePreferences&)>& change) {
    parts.settings.editPreferences([&](AppPreferences& preferences) { change(preferences.maintainMode); });
}

Date MaintainEngine::cadenceStep(const Parts& parts, Date from) const {
    return nextDate(parts.settings.preferences().maintainMode.cadence, from);
}

// --- The wake-up -----------------------------------------------------------------------

void MaintainEngine::scheduleWakeup() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    // Cancelling comes before the test for the mode being on, so switching it off and calling this
    // leaves no wake-up behind, and no call can leave two.
    m.maintain.cancelWakeup();
    m_plannedDelay.reset();
    const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
    if (!maintain.enabled) return;

    const Date now = m.environment.now();
    // A pending proposal takes precedence over the next check. Its end comes from noticeEnds(),
    // which also gets the continuous clock, not from scheduledFor alone. With neither a proposal
    // nor a date, the check is due now.
    Date due = maintain.pendingProposal ? noticeEnds(*maintain.pendingProposal, now, m_reading())
                                        : maintain.nextEvaluationAt.value_or(now);
    // Final removal can only bring the wake-up forward: with a notice ending in 7200 s and a
    // removal due in 600 s, the wait is 600 s. A date already past gives a negative wait, which
    // armWakeup() raises to 1 s.
    if (auto removal = earliestPermanentRemovalDate()) due = std::min(due, *removal);
    armWakeup(m, due.timeIntervalSince(now));
}

// Waits a fixed time without looking at the dates. Whatever was due is still due, so
// scheduleWakeup() would come back after 1 s and go round again for as long as the obstacle lasts.
void MaintainEngine::deferWakeup(double seconds) {
    auto model = m_model.lock();
    if (!model) return;
    model->maintain.cancelWakeup();
    armWakeup(*model, seconds);
}

// Keeps the wait between 1 s and kLongestWait: -40 and 0.5 both become 1, and 40,000,000 becomes
// 31,536,000. A capped wait ends before its date, and handleWakeup() then plans again for a check
// that still lies ahead.
void MaintainEngine::armWakeup(Parts& parts, double seconds) {
    // Also a NaN from a corrupt date ends up as the shortest wait.
    const double delay = seconds >= 1 ? std::min(seconds, kLongestWait) : 1.0;
    m_plannedDelay = delay;
    // The wait never ends by itself: like the sampling loop it stays out of
    // the model's tasks(), in the group that is waited for once it is cancelled.
    parts.maintain.armWakeup(delay, m_steps.answer(m_model, [this](Parts&) { handleWakeup(); }));
}

// An open plan counts as busy even when nothing is scanning or being cleaned. Quitting is not
// covered here; callers test it themselves where it matters.
bool MaintainEngine::isBusy(const Parts& parts) {
    return parts.activity.isScanning().value() || parts.activity.cleanupActivity().value() != CleanupActivity::idle ||
           parts.review.activePlan().value().has_value();
}

// A cleanup result still on show counts in any section. The draft counts only while the Make Room
// section is open, so choices left there do not hold up Maintain Mode once the person has moved
// elsewhere.
bool MaintainEngine::isReviewingResults(const Parts& parts) {
    if (parts.review.latestCleanup().value()) return true;
    if (parts.navigation.section().value() != AppSection::makeRoom) return false;
    const MakeRoomDraft& draft = parts.review.makeRoomDraft();
    return parts.scan.currentSnapshotIncludesAggressiveMakeRoomSearch() || !draft.addedReviewCandidateIDs()->empty() ||
           !draft.includedSafeCandidateIDs()->empty() || !draft.omittedCandidateIDs()->empty();
}

void MaintainEngine::handleWakeup() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    ++m_wakeups;
    m_plannedDelay.reset();
    // A copy, not a reference: the proposal examined below must stay the same while write()
    // changes the stored one.
    const MaintainModePreferences maintain = m.settings.preferences().maintainMode;
    // Both cases return without planning another wake-up. When the mode is on again,
    // resumeMaintainMode() can plan one.
    if (!maintain.enabled || m.activity.isQuitting()) return;
    if (!m.volume.selectedVolume()->isStartup || isBusy(m)) return deferWakeup(kDeferral);
    // Final removal plans the next wake-up itself.
    if (auto due = duePermanentRemovalRecord()) return performPermanentRemoval(m, *due);

    const Date now = m.environment.now();
    // A due check or cleanup waits while the person reviews results, a few times in a row.
    auto putOffForReview = [&] {
        MaintainAccess& access = m.maintain;
        // Puts the work off while the count is below kReviewDeferrals. If the person keeps
        // reviewing, four wake-ups raise it from 0 to 4, about an hour at 900 s each; the fifth
        // finds 4, sets it back to 0 and goes ahead. A wake-up that finds no review also resets
        // it, so only delays in a row add up.
        if (!isReviewingResults(m) || access.maintainReviewDeferralCount() >= kReviewDeferrals) {
            access.setMaintainReviewDeferralCount(0);
            return false;
        }
        access.setMaintainReviewDeferralCount(access.maintainReviewDeferralCount() + 1);
        deferWakeup(kDeferral);
        return true;
    };

    // scheduledFor is wall-clock time and can be reached early if the clock is set forward. It
    // only opens this branch; the notice end worked out on the next line decides.
    if (const auto& proposal = maintain.pendingProposal; proposal && proposal->scheduledFor <= now) {
        const Date ends = noticeEnds(*proposal, now, m_reading());
        if (ends <= now) {
            if (putOffForReview()) return;
            // The purpose carries the proposal's id, so when the scan ends
            // finishMaintainExecution() can tell whether that same proposal is still pending.
            m.scan.beginScan(ScanPurpose::maintainExecution(proposal->id), false, false);
            return;
        }
        // The wall clock ran ahead of the notice: the proposal moves to its continuous end.
        const double late = ends.timeIntervalSince(proposal->scheduledFor);
        // Both dates move by the same amount, which keeps the length of the notice. For a proposal
        // made at 10:00 for 12:00 whose notice really ends at 13:00, `late` is 3600 s, and it
        // becomes 11:00 and 13:00.
        write(m, [&](MaintainModePreferences& p) {
            // The edit works on the stored settings rather than the copy above, so it checks for
            // itself that a proposal is there.
            if (!p.pendingProposal) return;
            p.pendingProposal->createdAt = p.pendingProposal->createdAt + late;
            p.pendingProposal->scheduledFor = ends;
        });
        return scheduleWakeup();
    }
    // A missing date counts as due and falls through to the check.
    if (maintain.nextEvaluationAt && *maintain.nextEvaluationAt > now) return scheduleWakeup();
    if (putOffForReview()) return;
    m.scan.beginScan(ScanPurpose::maintainEvaluation(), m.scan.hasUsableResults(), false);
}

void MaintainEngine::resumeMaintainMode() {
    auto model = m_model.lock();
    if (!model) return;
    // Comes before the test for the mode being on, so the authority also learns that it is off.
    maintainAuthorityChanged();
    if (!model->settings.preferences().maintainMode.enabled) return;
    // Without a stored date the first check is set to now, so with nothing else pending the
    // wake-up comes after the shortest wait. An existing date is kept, so a resume does not
    // restart the cadence.
    if (!model->settings.preferences().maintainMode.nextEvaluationAt)
        write(*model, [now = model->environment.now()](MaintainModePreferences& p) { p.nextEvaluationAt = now; });
    scheduleWakeup();
}

// Handles a maintenance scan that ended without results to hand over. Either kind is tried again a
// day later; a scan with another purpose changes no settings and only has the wake-up planned
// again.
void MaintainEngine::maintainScanStopped(const ScanPurpose& purpose) {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    const Date retry = m.environment.now() + kRetryAfterIncomplete;
    if (purpose.kind == ScanPurpose::Kind::maintainEvaluation) {
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = retry; });
    } else if (purpose.kind == ScanPurpose::Kind::maintainExecution) {
        const auto& pending = m.settings.preferences().maintainMode.pendingProposal;
        // The proposal may have been replaced or skipped while the scan ran. Only the one this
        // scan was for is dropped, so a newer proposal keeps its notice.
        if (pending && purpose.proposalID == pending->id) {
            write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
            write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = retry; });
            m.maintain.notifications().clearProposalNotifications();
        }
    }
    scheduleWakeup();
}

void MaintainEngine::checkMaintainModeNow() {
    auto model = m_model.lock();
    if (!model) return;
    Parts& m = *model;
    if (!m.volume.selectedVolume()->isStartup) return m.navigation.setErrorMessage(kNotStartup);
    if (!m.settings.preferences().maintainMode.enabled) return m.navigation.setErrorMessage(kTurnOnFirst);
    if (isBusy(m)) {
        m.navigation.setNotice(kCheckAfterCurrent);
        return deferWakeup(kDeferral);
    }
    // The planned wake-up goes away so it cannot come in the middle of this scan. The end of the
    // scan's handler, or maintainScanStopped(), plans the next one.
    m.maintain.cancelWakeup();
    m_plannedDelay.reset();
    m.scan.beginScan(ScanPurpose::maintainEvaluation(), false, false);
}

// --- Ends of handlers ------------------------------------------------------------------

void MaintainEngine::stopWorking(Parts& parts, bool plan, const std::shared_ptr<Handler>& handler) {
    parts.activity.setMaintainIsWorking(false);
    if (plan) scheduleWakeup();
    handler->finish();
}

// Asked again after each answer on the way to a cleanup, since anything here may have changed
// while waiting. Comparing the generations also catches a setting changed and then changed back,
// if the generation moved, which the plain values would not show.
bool MaintainEngine::stillCurrent(const Parts& parts, const Handler& handler) const {
    const MaintainModePreferences& maintain = parts.settings.preferences().maintainMode;
    return !parts.activity.isQuitting() && parts.maintain.maintainAuthorizationGeneration() == handler.authorization &&
           parts.volume.storageServiceGeneration() == handler.services && maintain.enabled &&
           maintain.operation == MaintainModeOperation::automaticAfterNotice && maintain.pendingProposal &&
           maintain.pendingProposal->id == handler.proposalID && !parts.review.activePlan().value() &&
           parts.activity.cleanupActivity().value() == CleanupActivity::idle;
}

// --- Routine check ---------------------------------------------------------------------

void MaintainEngine::finishMaintainEvaluation(const ScanSnapshot& snapshot, std::function<void()> done) {
    auto model = m_model.lock();
    if (!model) return done();
    Parts& m = *model;
    auto handler = std::make_shared<Handler>();
    handler->now = m.environment.now();
    handler->done = std::move(done);
    const Date now = handler->now;

    // When quitting, the check leaves no trace in the settings, so its dates stay as they were for
    // the next launch.
    if (m.activity.isQuitting()) return stopWorking(m, false, handler);
    write(m, [&](MaintainModePreferences& p) { p.lastEvaluationAt = now; });
    // Stored before the first answer is awaited, so a check that is dropped midway has still moved
    // the cadence on. An incomplete scan replaces this date below with one a day from now.
    write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
    if (!m.settings.preferences().maintainMode.enabled) return stopWorking(m, true, handler);
    if (snapshot.status != ScanStatus::ready) {
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = now + kRetryAfterIncomplete; });
        m.navigation.setNotice(kIncompleteCheck);
        return stopWorking(m, true, handler);
    }
    // The snapshot is captured by value because the answer can come after the caller's reference
    // has ended. The second callback runs in place of the first when the engine or the model is
    // gone, and then only closes the handler.
    m.maintain.notifications().authorizationState(m_steps.answer(
        m_model,
        [this, snapshot, handler](Parts& m, MaintainNotificationAuthorization auth) {
            evaluate(m, snapshot, handler->now, auth, handler);
        },
        [handler] { handler->finish(); }));
}

void MaintainEngine::evaluate(Parts& m, const ScanSnapshot& snapshot, Date now,
                              MaintainNotificationAuthorization auth, const std::shared_ptr<Handler>& handler) {
    m.maintain.setNotificationAuthorization(auth);
    const bool authorized = auth == MaintainNotificationAuthorization::authorized;
    // Comes before the evaluation, which reads the preferences again and so judges by the mode the
    // downgrade leaves.
    if (m.settings.preferences().maintainMode.operation == MaintainModeOperation::automaticAfterNotice && !authorized)
        m.maintain.downgradeMaintainModeToReminders(kCheckedInRemindersOnly);

    const MaintainEvaluation evaluation =
        MaintainModePolicy::evaluate(snapshot, m.settings.preferences().maintainMode, now, m_reading());
    if (evaluation.proposal) {
        // Read after any downgrade above, so proposalPosted() notices only changes made while the
        // announcement is on its way.
        const std::uint64_t generation = m.maintain.maintainAuthorizationGeneration();
        // The proposal is not stored yet. It becomes pending in proposalPosted(), after the
        // announcement has been answered, so a cleanup is not scheduled before the person could be
        // told.
        m.maintain.notifications().postProposal(
            *evaluation.proposal,
            m_steps.answer(
                m_model,
                [this, proposal = *evaluation.proposal, generation, handler](Parts& m) {
                    proposalPosted(m, proposal, generation, handler);
                },
                [handler] { handler->finish(); }));
        return;
    }

    // This check found nothing to schedule, so an older proposal lapses too. Its announcement is
    // withdrawn before the person hears the new result.
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    const std::int64_t n = evaluation.reviewCandidateCount;
    const std::int64_t bytes = evaluation.reviewCandidateBytes;
    // Closes the handler if the engine or the model goes away during either of the two waits
    // below.
    const auto finish = [handler] { handler->finish(); };
    m.maintain.notifications().clearProposalNotifications(m_steps.answer(
        m_model,
        [this, n, bytes, authorized, handler, finish](Parts& m) {
            if (n < 1) {
                m.navigation.setNotice(kNothingNeedsAttention);
                return stopWorking(m, true, handler);
            }
            if (!authorized) {
                m.navigation.setNotice("Maintain Mode found " + groups(n) +
                                         " to review. Open Dravik to review them; notifications are off.");
                return stopWorking(m, true, handler);
            }
            m.maintain.notifications().postReviewReminder(
                n, bytes, m_steps.answer(
                              m_model,
                              [this, n, handler](Parts& m) {
                                  m.navigation.setNotice("Maintain Mode found " + groups(n) +
                                                           " to review. Nothing was removed.");
                                  stopWorking(m, true, handler);
                              },
                              finish));
        },
        finish));
}

void MaintainEngine::proposalPosted(Parts& m, const MaintainProposal& proposal, std::uint64_t generation,
                                    const std::shared_ptr<Handler>& handler) {
    // stillCurrent() cannot serve here because it needs the proposal to be pending already, so the
    // generation and the mode are tested directly.
    const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
    if (m.maintain.maintainAuthorizationGeneration() == generation && maintain.enabled &&
        maintain.operation == MaintainModeOperation::automaticAfterNotice) {
        // Must be stored before stopWorking(), which plans the next wake-up from the pending
        // proposal.
        write(m, [&](MaintainModePreferences& p) { p.pendingProposal = proposal; });
        m.navigation.setNotice(SharedFormatters::shared().bytes(expectedBytes(proposal)) +
                       " of approved caches and logs is scheduled to move to Trash after " +
                       std::to_string(m.settings.preferences().maintainMode.advanceNoticeHours) + " hours.");
        return stopWorking(m, true, handler);
    }
    // Turned off or changed while the announcement went out: take it back.
    m.maintain.notifications().clearProposalNotifications(m_steps.answer(
        m_model, [this, handler](Parts& m) { stopWorking(m, true, handler); }, [handler] { handler->finish(); }));
}

// --- Safety scan and the automatic cleanup -----------------------------------------------

void MaintainEngine::finishMaintainExecution(const ScanSnapshot& snapshot, const Uuid& proposalID,
                                             std::function<void()> done) {
    auto model = m_model.lock();
    if (!model) return done();
    Parts& m = *model;
    auto handler = std::make_shared<Handler>();
    // Everything the later steps compare against is taken now, before the first wait. Read after
    // an answer, the generations would match themselves and hide a change.
    handler->now = m.environment.now();
    handler->authorization = m.maintain.maintainAuthorizationGeneration();
    handler->services = m.volume.storageServiceGeneration();
    handler->proposalID = proposalID;
    handler->done = std::move(done);
    const Date now = handler->now;

    const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
    const auto& pending = maintain.pendingProposal;
    // The scan no longer belongs to a pending proposal on this volume, so nothing is written, and
    // a proposal that replaced the old one stays. A proposal without a volume id fits whichever
    // volume is selected.
    if (!maintain.enabled || !pending || pending->id != proposalID ||
        (pending->volumeID && *pending->volumeID != m.volume.selectedVolume()->id))
        return stopWorking(m, true, handler);
    if (m.activity.isQuitting()) return stopWorking(m, false, handler);
    if (snapshot.status != ScanStatus::ready) {
        // Dropping the proposal means the cleanup is not simply repeated tomorrow: the retry is a
        // routine check, which has to announce a new proposal with its own notice.
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = now + kRetryAfterIncomplete; });
        return withdrawThenStop(m, kIncompleteSafetyScan, handler);
    }
    m.maintain.notifications().authorizationState(m_steps.answer(
        m_model,
        [this, snapshot, handler](Parts& m, MaintainNotificationAuthorization auth) {
            executeAuthorized(m, snapshot, handler->now, auth, handler);
        },
        [handler] { handler->finish(); }));
}

void MaintainEngine::executeAuthorized(Parts& m, const ScanSnapshot& snapshot, Date now,
                                       MaintainNotificationAuthorization auth,
                                       const std::shared_ptr<Handler>& handler) {
    if (!stillCurrent(m, *handler)) return stopWorking(m, true, handler);
    m.maintain.setNotificationAuthorization(auth);
    if (auth != MaintainNotificationAuthorization::authorized) {
        m.activity.setMaintainIsWorking(false);
        m.maintain.downgradeMaintainModeToReminders(kPermissionGone);
        return handler->finish();
    }

    // Copied because the branches below reset the stored proposal.
    const MaintainProposal proposal = *m.settings.preferences().maintainMode.pendingProposal;
    const MaintainWithholdingTest withheld = maintainWithholding(m.settings.preferences());
    // The pointers lead into `snapshot.candidates` and hold only during this call, so the map must
    // not be captured by an answer. If two candidates shared an id, emplace() would keep the
    // first.
    std::unordered_map<Uuid, const ScanCandidate*> byID;
    for (const ScanCandidate& candidate : snapshot.candidates) byID.emplace(candidate.id, &candidate);
    std::set<Uuid> moving;
    // An item moves only if the policy still matches it in the fresh scan and the present settings
    // do not withhold it, so something protected during the notice stays. An id without a
    // candidate is left out.
    for (const Uuid& id : MaintainModePolicy::matchingAutomaticCandidateIDs(proposal, snapshot,
                                                                            m.settings.preferences().maintainMode)) {
        const auto found = byID.find(id);
        if (found != byID.end() && !withheld(found->second->path, found->second->category)) moving.insert(id);
    }

    if (moving.empty()) {
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        // The scan itself was complete, so the next check follows the cadence instead of the
        // one-day retry.
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
        return withdrawThenStop(m, kEverythingChanged, handler);
    }

    std::optional<CleanupPlan> plan;
    // This text stands when the planner or the executor is absent. If planning throws, the
    // exception's own description replaces it.
    std::string failure = kNoServices;
    if (m.volume.planner() && m.volume.executor()) {
        try {
            plan = m.volume.planner()->makePlan(snapshot, moving, CleanupOrigin::maintainMode);
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
    }
    if (!plan) {
        m.activity.setMaintainIsWorking(false);
        // Has to come before scheduleWakeup(): the notice is already over, so a proposal left in
        // place would bring the wake-up back after 1 s to fail again.
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        m.navigation.setErrorMessage(failure);
        scheduleWakeup();
        return handler->finish();
    }

    // The announcement is withdrawn before anything moves.
    m.maintain.notifications().clearProposalNotifications(m_steps.answer(
        m_model,
        [this, plan = std::move(*plan), handler](Parts& m) {
            // Tested once more because withdrawing the announcement was another wait. Scanning is
            // asked separately, as stillCurrent() does not look at it.
            if (!stillCurrent(m, *handler) || m.activity.isScanning().value()) return stopWorking(m, true, handler);
            startCleanup(m, plan, handler);
        },
        [handler] { handler->finish(); }));
}

// `notice` is kept as a bare pointer until the answer comes, so it must be a string that lives on,
// like the constants above.
void MaintainEngine::withdrawThenStop(Parts& m, const char* notice, const std::shared_ptr<Handler>& handler) {
    m.maintain.notifications().clearProposalNotifications(m_steps.answer(
        m_model,
        [this, notice, handler](Parts& m) {
            m.navigation.setNotice(notice);
            stopWorking(m, true, handler);
        },
        [handler] { handler->finish(); }));
}

void MaintainEngine::startCleanup(Parts& m, const CleanupPlan& plan, const std::shared_ptr<Handler>& handler) {
    // Clearing the proposal first means it cannot start a second cleanup. It also makes
    // stillCurrent() false from here on, so the handler must have been tested before this point.
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    m.activity.setMaintainIsWorking(true);
    m.activity.setCleanupActivity(CleanupActivity::executing);
    m.activity.setCleanupProgress(std::nullopt);
    m.volume.session()->lastAnnouncedCleanupCategory.reset();
    CleanupSlot& slot = m.cleanupSlot;
    const std::uint64_t taskGeneration = slot.beginTask(true);
    const std::uint64_t services = handler->services;
    const std::uint64_t authorization = handler->authorization;

    // The map treats the volume as changing until the receipt is in.
    const Uuid change = m.environment.diskMapSession->beginChange(m.volume.selectedVolume()->id);
    // Closes both the disk map's change and the slot's task. It is passed through every later
    // step, so whichever one turns out to be the last can call it.
    std::function<void()> ended = slot.ending(change, taskGeneration);

    auto finished = m_steps.toMain(
        m_model,
        [this, services, ended](Parts& m, CleanupRecord record) { cleanupFinished(m, record, services, ended); },
        ended);
    // The thread gets its own copies and shared handles and reaches the model only through a weak
    // pointer, so a running cleanup does not keep the model alive.
    BackgroundTask task = m_steps.start([model = m_model, executor = m.volume.executor(), plan,
                                         progress = slot.progress(), journal = slot.cleanupJournal(),
                                         ahead = slot.cleanupWriteAhead(), authority = m_authority, authorization,
                                         finished = std::move(finished)](std::stop_token stop) mutable {
        // Asked on the cleanup thread before each item. A returned text is the reason to refuse
        // the item; no value lets it move. The generation passed is the one the handler started
        // with, not the current one.
        auto authorize = [model, authority, authorization](const CleanupPlanItem& item) -> std::optional<std::string> {
            if (model.expired()) return std::string(kClosedBeforeMove);
            return authority->refusal(item, authorization);
        };
        finished(executor->execute(plan, Uuid::random(), progress, authorize, journal, stop, ahead).record);
    });
    slot.storeTask(std::move(task));
    // Ends only the scan's hand-off, while the cleanup goes on. stopWorking() is not used because
    // the working flag must stay up and the wake-up unplanned until cleanupFinished().
    handler->finish();
}

// Works in order: the receipt is finished, the dates are stored, the notification is posted, and
// only then is the working flag lowered and the wake-up planned. If the engine or the model goes
// away in between, `ended` still closes the slot's task.
void MaintainEngine::cleanupFinished(Parts& m, const CleanupRecord& record, std::uint64_t services,
                                     std::function<void()> ended) {
    m.cleanup.finishCleanup(
        record, false, m.volume.generation().markAt(services),
        m_steps.answer(
            m_model,
            [this, record, services, ended](Parts& m) {
                // Read anew because the cleanup can take long, so the cadence counts from its end,
                // not from the handler's start.
                const Date now = m.environment.now();
                write(m, [&](MaintainModePreferences& p) { p.lastAutomaticCleanupAt = record.completedAt; });
                write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
                const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
                // The grace period is handed to the notification only when final removal is on;
                // otherwise there is no number of days to announce.
                const std::optional<std::int64_t> days =
                    maintain.permanentlyRemoveStagedItems ? std::optional(maintain.trashGraceDays) : std::nullopt;
                m.maintain.notifications().postCleanupReceipt(
                    record, days,
                    m_steps.answer(
                        m_model,
                        [this, record, services, ended](Parts& m) {
                            // If the storage services changed in the meantime, this cleanup
                            // belongs to an earlier generation and leaves the flag, the notice and
                            // the wake-up alone. `ended` is called either way.
                            if (m.volume.storageServiceGeneration() == services) {
                                m.activity.setMaintainIsWorking(false);
                                m.navigation.setNotice(
                                    SharedFormatters::shared().bytes(record.movedBytes) +
                                    " moved to Trash by Maintain Mode. The receipt is in Cleanup Receipts.");
                                scheduleWakeup();
                            }
                            ended();
                        },
                        ended));
            },
            ended));
}

}  // namespace dravik
