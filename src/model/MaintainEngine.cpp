#include "model/MaintainEngine.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/SharedFormatters.h"
#include "maintain/MaintainModePolicy.h"
#include "model/MaintainCleanupAccess.h"
#include "model/TessikModel.h"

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
    Date now;
    std::uint64_t authorization = 0;  // g0
    std::uint64_t services = 0;       // s0
    std::optional<Uuid> proposalID;   // execution only
    std::function<void()> done;

    void finish() {
        if (auto call = std::exchange(done, nullptr)) call();
    }
};

std::shared_ptr<MaintainEngine> MaintainEngine::install(const std::shared_ptr<TessikModel>& model,
                                                        ClockReading reading) {
    if (!reading)
        reading = [clock = model->m_clock] { return ContinuousClockReading::now(*clock); };
    auto engine = std::make_shared<MaintainEngine>(model, std::move(reading));
    model->setMaintainModeHooks(engine);
    engine->maintainAuthorityChanged();
    return engine;
}

MaintainEngine::MaintainEngine(std::weak_ptr<TessikModel> model, ClockReading reading)
    : m_model(std::move(model)), m_reading(std::move(reading)) {}

void MaintainEngine::maintainAuthorityChanged() {
    auto model = m_model.lock();
    if (!model) return;
    const AppPreferences& preferences = model->m_storedPreferences;
    m_authority->update({model->m_maintainAuthorizationGeneration, preferences.maintainMode.enabled,
                         preferences.maintainMode.operation, maintainWithholding(preferences),
                         preferences.maintainMode.permanentlyRemoveStagedItems});
}

void MaintainEngine::write(TessikModel& model, const std::function<void(MaintainModePreferences&)>& change) {
    model.editPreferences([&](AppPreferences& preferences) { change(preferences.maintainMode); });
}

Date MaintainEngine::cadenceStep(const TessikModel& model, Date from) const {
    return nextDate(model.m_storedPreferences.maintainMode.cadence, from);
}

// --- The wake-up -----------------------------------------------------------------------

void MaintainEngine::scheduleWakeup() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    m.m_maintainTask.cancel();
    m_plannedDelay.reset();
    const MaintainModePreferences& maintain = m.m_storedPreferences.maintainMode;
    if (!maintain.enabled) return;

    const Date now = m.now();
    Date due = maintain.pendingProposal ? noticeEnds(*maintain.pendingProposal, now, m_reading())
                                        : maintain.nextEvaluationAt.value_or(now);
    if (auto removal = earliestPermanentRemovalDate()) due = std::min(due, *removal);
    armWakeup(m, due.timeIntervalSince(now));
}

void MaintainEngine::deferWakeup(double seconds) {
    auto model = m_model.lock();
    if (!model) return;
    model->m_maintainTask.cancel();
    armWakeup(*model, seconds);
}

void MaintainEngine::armWakeup(TessikModel& model, double seconds) {
    // Also a NaN from a corrupt date ends up as the shortest wait.
    const double delay = seconds >= 1 ? std::min(seconds, kLongestWait) : 1.0;
    m_plannedDelay = delay;
    // The wait never ends by itself: like the sampling loop it stays out of
    // the model's tasks(), in the group that is waited for once it is cancelled.
    model.m_maintainTask = MainThreadAlarm::after(
        model.m_mainExecutor, model.m_clock, delay,
        [weak = weak_from_this(), model = model.weak_from_this()] {
            auto engine = weak.lock();
            if (engine && !model.expired()) engine->handleWakeup();
        },
        model.m_samplingTasks);
}

bool MaintainEngine::isBusy(const TessikModel& model) {
    return model.m_isScanning.value() || model.m_cleanupActivity.value() != CleanupActivity::idle ||
           model.m_activePlan.value().has_value();
}

bool MaintainEngine::isReviewingResults(const TessikModel& model) {
    if (model.m_latestCleanup.value()) return true;
    if (model.m_section.value() != AppSection::makeRoom) return false;
    const MakeRoomDraft& draft = model.m_makeRoomDraft;
    return model.currentSnapshotIncludesAggressiveMakeRoomSearch() || !draft.addedReviewCandidateIDs()->empty() ||
           !draft.includedSafeCandidateIDs()->empty() || !draft.omittedCandidateIDs()->empty();
}

void MaintainEngine::handleWakeup() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    ++m_wakeups;
    m_plannedDelay.reset();
    const MaintainModePreferences maintain = m.m_storedPreferences.maintainMode;
    if (!maintain.enabled || m.m_isQuitting) return;
    if (!m.m_selectedVolume->isStartup || isBusy(m)) return deferWakeup(kDeferral);
    // Final removal plans the next wake-up itself.
    if (auto due = duePermanentRemovalRecord()) return performPermanentRemoval(m, *due);

    const Date now = m.now();
    // A due check or cleanup waits while the person reviews results, a few times in a row.
    auto putOffForReview = [&] {
        if (!isReviewingResults(m) || m.m_maintainReviewDeferralCount >= kReviewDeferrals) {
            m.m_maintainReviewDeferralCount = 0;
            return false;
        }
        ++m.m_maintainReviewDeferralCount;
        deferWakeup(kDeferral);
        return true;
    };

    if (const auto& proposal = maintain.pendingProposal; proposal && proposal->scheduledFor <= now) {
        const Date ends = noticeEnds(*proposal, now, m_reading());
        if (ends <= now) {
            if (putOffForReview()) return;
            m.beginScan(ScanPurpose::maintainExecution(proposal->id), false, false);
            return;
        }
        // The wall clock ran ahead of the notice: the proposal moves to its continuous end.
        const double late = ends.timeIntervalSince(proposal->scheduledFor);
        write(m, [&](MaintainModePreferences& p) {
            if (!p.pendingProposal) return;
            p.pendingProposal->createdAt = p.pendingProposal->createdAt + late;
            p.pendingProposal->scheduledFor = ends;
        });
        return scheduleWakeup();
    }
    if (maintain.nextEvaluationAt && *maintain.nextEvaluationAt > now) return scheduleWakeup();
    if (putOffForReview()) return;
    m.beginScan(ScanPurpose::maintainEvaluation(), m.hasUsableResults(), false);
}

void MaintainEngine::resumeMaintainMode() {
    auto model = m_model.lock();
    if (!model) return;
    maintainAuthorityChanged();
    if (!model->m_storedPreferences.maintainMode.enabled) return;
    if (!model->m_storedPreferences.maintainMode.nextEvaluationAt)
        write(*model, [now = model->now()](MaintainModePreferences& p) { p.nextEvaluationAt = now; });
    scheduleWakeup();
}

void MaintainEngine::maintainScanStopped(const ScanPurpose& purpose) {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    const Date retry = m.now() + kRetryAfterIncomplete;
    if (purpose.kind == ScanPurpose::Kind::maintainEvaluation) {
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = retry; });
    } else if (purpose.kind == ScanPurpose::Kind::maintainExecution) {
        const auto& pending = m.m_storedPreferences.maintainMode.pendingProposal;
        if (pending && purpose.proposalID == pending->id) {
            write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
            write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = retry; });
            m.m_maintainNotifications->clearProposalNotifications();
        }
    }
    scheduleWakeup();
}

void MaintainEngine::checkMaintainModeNow() {
    auto model = m_model.lock();
    if (!model) return;
    TessikModel& m = *model;
    if (!m.m_selectedVolume->isStartup) return m.m_errorMessage.set(kNotStartup);
    if (!m.m_storedPreferences.maintainMode.enabled) return m.m_errorMessage.set(kTurnOnFirst);
    if (isBusy(m)) {
        m.m_notice.set(kCheckAfterCurrent);
        return deferWakeup(kDeferral);
    }
    m.m_maintainTask.cancel();
    m_plannedDelay.reset();
    m.beginScan(ScanPurpose::maintainEvaluation(), false, false);
}

// --- Ends of handlers ------------------------------------------------------------------

void MaintainEngine::stopWorking(TessikModel& model, bool plan, const std::shared_ptr<Handler>& handler) {
    model.m_maintainIsWorking.set(false);
    if (plan) scheduleWakeup();
    handler->finish();
}

bool MaintainEngine::stillCurrent(const TessikModel& model, const Handler& handler) const {
    const MaintainModePreferences& maintain = model.m_storedPreferences.maintainMode;
    return !model.m_isQuitting && model.m_maintainAuthorizationGeneration == handler.authorization &&
           model.m_storageServiceGeneration == handler.services && maintain.enabled &&
           maintain.operation == MaintainModeOperation::automaticAfterNotice && maintain.pendingProposal &&
           maintain.pendingProposal->id == handler.proposalID && !model.m_activePlan.value() &&
           model.m_cleanupActivity.value() == CleanupActivity::idle;
}

// --- Routine check ---------------------------------------------------------------------

void MaintainEngine::finishMaintainEvaluation(const ScanSnapshot& snapshot, std::function<void()> done) {
    auto model = m_model.lock();
    if (!model) return done();
    TessikModel& m = *model;
    auto handler = std::make_shared<Handler>();
    handler->now = m.now();
    handler->done = std::move(done);
    const Date now = handler->now;

    if (m.m_isQuitting) return stopWorking(m, false, handler);
    write(m, [&](MaintainModePreferences& p) { p.lastEvaluationAt = now; });
    write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
    if (!m.m_storedPreferences.maintainMode.enabled) return stopWorking(m, true, handler);
    if (snapshot.status != ScanStatus::ready) {
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = now + kRetryAfterIncomplete; });
        m.m_notice.set(kIncompleteCheck);
        return stopWorking(m, true, handler);
    }
    m.m_maintainNotifications->authorizationState(
        [weak = weak_from_this(), model = m.weak_from_this(), snapshot, handler](MaintainNotificationAuthorization auth) {
            auto engine = weak.lock();
            auto m = model.lock();
            if (!engine || !m) return handler->finish();
            engine->evaluate(*m, snapshot, handler->now, auth, handler);
        });
}

void MaintainEngine::evaluate(TessikModel& m, const ScanSnapshot& snapshot, Date now,
                              MaintainNotificationAuthorization auth, const std::shared_ptr<Handler>& handler) {
    m.m_maintainNotificationAuthorization.set(auth);
    const bool authorized = auth == MaintainNotificationAuthorization::authorized;
    if (m.m_storedPreferences.maintainMode.operation == MaintainModeOperation::automaticAfterNotice && !authorized)
        m.downgradeMaintainModeToReminders(kCheckedInRemindersOnly);

    const MaintainEvaluation evaluation =
        MaintainModePolicy::evaluate(snapshot, m.m_storedPreferences.maintainMode, now, m_reading());
    if (evaluation.proposal) {
        const std::uint64_t generation = m.m_maintainAuthorizationGeneration;
        m.m_maintainNotifications->postProposal(
            *evaluation.proposal, [weak = weak_from_this(), model = m.weak_from_this(),
                                   proposal = *evaluation.proposal, generation, handler] {
                auto engine = weak.lock();
                auto m = model.lock();
                if (!engine || !m) return handler->finish();
                engine->proposalPosted(*m, proposal, generation, handler);
            });
        return;
    }

    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    const std::int64_t n = evaluation.reviewCandidateCount;
    const std::int64_t bytes = evaluation.reviewCandidateBytes;
    m.m_maintainNotifications->clearProposalNotifications([weak = weak_from_this(), model = m.weak_from_this(), n,
                                                           bytes, authorized, handler] {
        auto engine = weak.lock();
        auto m = model.lock();
        if (!engine || !m) return handler->finish();
        if (n < 1) {
            m->m_notice.set(kNothingNeedsAttention);
            return engine->stopWorking(*m, true, handler);
        }
        if (!authorized) {
            m->m_notice.set("Maintain Mode found " + groups(n) +
                            " to review. Open Dravik to review them; notifications are off.");
            return engine->stopWorking(*m, true, handler);
        }
        m->m_maintainNotifications->postReviewReminder(n, bytes, [weak, model, n, handler] {
            auto engine = weak.lock();
            auto m = model.lock();
            if (!engine || !m) return handler->finish();
            m->m_notice.set("Maintain Mode found " + groups(n) + " to review. Nothing was removed.");
            engine->stopWorking(*m, true, handler);
        });
    });
}

void MaintainEngine::proposalPosted(TessikModel& m, const MaintainProposal& proposal, std::uint64_t generation,
                                    const std::shared_ptr<Handler>& handler) {
    const MaintainModePreferences& maintain = m.m_storedPreferences.maintainMode;
    if (m.m_maintainAuthorizationGeneration == generation && maintain.enabled &&
        maintain.operation == MaintainModeOperation::automaticAfterNotice) {
        write(m, [&](MaintainModePreferences& p) { p.pendingProposal = proposal; });
        m.m_notice.set(SharedFormatters::shared().bytes(expectedBytes(proposal)) +
                       " of approved caches and logs is scheduled to move to Trash after " +
                       std::to_string(m.m_storedPreferences.maintainMode.advanceNoticeHours) + " hours.");
        return stopWorking(m, true, handler);
    }
    // Turned off or changed while the announcement went out: take it back.
    m.m_maintainNotifications->clearProposalNotifications([weak = weak_from_this(), model = m.weak_from_this(), handler] {
        auto engine = weak.lock();
        auto m = model.lock();
        if (!engine || !m) return handler->finish();
        engine->stopWorking(*m, true, handler);
    });
}

// --- Safety scan and the automatic cleanup -----------------------------------------------

void MaintainEngine::finishMaintainExecution(const ScanSnapshot& snapshot, const Uuid& proposalID,
                                             std::function<void()> done) {
    auto model = m_model.lock();
    if (!model) return done();
    TessikModel& m = *model;
    auto handler = std::make_shared<Handler>();
    handler->now = m.now();
    handler->authorization = m.m_maintainAuthorizationGeneration;
    handler->services = m.m_storageServiceGeneration;
    handler->proposalID = proposalID;
    handler->done = std::move(done);
    const Date now = handler->now;

    const MaintainModePreferences& maintain = m.m_storedPreferences.maintainMode;
    const auto& pending = maintain.pendingProposal;
    if (!maintain.enabled || !pending || pending->id != proposalID ||
        (pending->volumeID && *pending->volumeID != m.m_selectedVolume->id))
        return stopWorking(m, true, handler);
    if (m.m_isQuitting) return stopWorking(m, false, handler);
    if (snapshot.status != ScanStatus::ready) {
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = now + kRetryAfterIncomplete; });
        m.m_maintainNotifications->clearProposalNotifications(
            [weak = weak_from_this(), model = m.weak_from_this(), handler] {
                auto engine = weak.lock();
                auto m = model.lock();
                if (!engine || !m) return handler->finish();
                m->m_notice.set(kIncompleteSafetyScan);
                engine->stopWorking(*m, true, handler);
            });
        return;
    }
    m.m_maintainNotifications->authorizationState(
        [weak = weak_from_this(), model = m.weak_from_this(), snapshot, handler](MaintainNotificationAuthorization auth) {
            auto engine = weak.lock();
            auto m = model.lock();
            if (!engine || !m) return handler->finish();
            engine->executeAuthorized(*m, snapshot, handler->now, auth, handler);
        });
}

void MaintainEngine::executeAuthorized(TessikModel& m, const ScanSnapshot& snapshot, Date now,
                                       MaintainNotificationAuthorization auth,
                                       const std::shared_ptr<Handler>& handler) {
    if (!stillCurrent(m, *handler)) return stopWorking(m, true, handler);
    m.m_maintainNotificationAuthorization.set(auth);
    if (auth != MaintainNotificationAuthorization::authorized) {
        m.m_maintainIsWorking.set(false);
        m.downgradeMaintainModeToReminders(kPermissionGone);
        return handler->finish();
    }

    const MaintainProposal proposal = *m.m_storedPreferences.maintainMode.pendingProposal;
    const MaintainWithholdingTest withheld = maintainWithholding(m.m_storedPreferences);
    std::unordered_map<Uuid, const ScanCandidate*> byID;
    for (const ScanCandidate& candidate : snapshot.candidates) byID.emplace(candidate.id, &candidate);
    std::set<Uuid> moving;
    for (const Uuid& id : MaintainModePolicy::matchingAutomaticCandidateIDs(proposal, snapshot,
                                                                            m.m_storedPreferences.maintainMode)) {
        const auto found = byID.find(id);
        if (found != byID.end() && !withheld(found->second->path, found->second->category)) moving.insert(id);
    }

    if (moving.empty()) {
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        write(m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
        m.m_maintainNotifications->clearProposalNotifications(
            [weak = weak_from_this(), model = m.weak_from_this(), handler] {
                auto engine = weak.lock();
                auto m = model.lock();
                if (!engine || !m) return handler->finish();
                m->m_notice.set(kEverythingChanged);
                engine->stopWorking(*m, true, handler);
            });
        return;
    }

    std::optional<CleanupPlan> plan;
    std::string failure = kNoServices;
    if (m.m_services.planner && m.m_services.executor) {
        try {
            plan = m.m_services.planner->makePlan(snapshot, moving, CleanupOrigin::maintainMode);
        } catch (const std::exception& error) {
            failure = localizedDescription(error);
        }
    }
    if (!plan) {
        m.m_maintainIsWorking.set(false);
        write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
        m.m_errorMessage.set(failure);
        scheduleWakeup();
        return handler->finish();
    }

    // The announcement is withdrawn before anything moves.
    m.m_maintainNotifications->clearProposalNotifications(
        [weak = weak_from_this(), model = m.weak_from_this(), plan = std::move(*plan), handler] {
            auto engine = weak.lock();
            auto m = model.lock();
            if (!engine || !m) return handler->finish();
            if (!engine->stillCurrent(*m, *handler) || m->m_isScanning.value())
                return engine->stopWorking(*m, true, handler);
            engine->startCleanup(*m, plan, handler);
        });
}

void MaintainEngine::startCleanup(TessikModel& m, const CleanupPlan& plan, const std::shared_ptr<Handler>& handler) {
    write(m, [](MaintainModePreferences& p) { p.pendingProposal.reset(); });
    m.m_maintainIsWorking.set(true);
    m.m_cleanupActivity.set(CleanupActivity::executing);
    m.m_cleanupProgress.set(std::nullopt);
    m.m_lastAnnouncedCleanupCategory.reset();
    const std::uint64_t taskGeneration = MaintainCleanupAccess::beginCleanupTask(m);
    const std::uint64_t services = handler->services;
    const std::uint64_t authorization = handler->authorization;

    // The map treats the volume as changing until the receipt is in.
    const Uuid change = m.m_diskMapSession->beginChange(m.m_selectedVolume->id);
    auto ended = [model = m.weak_from_this(), session = m.m_diskMapSession, change, taskGeneration] {
        session->endChange(change);
        if (auto m = model.lock()) MaintainCleanupAccess::cleanupTaskEnded(*m, taskGeneration);
    };

    BackgroundTask task = m.m_tasks.start([weak = weak_from_this(), model = m.weak_from_this(),
                                           main = m.m_mainExecutor, executor = m.m_services.executor, plan,
                                           journal = MaintainCleanupAccess::cleanupJournal(m),
                                           ahead = MaintainCleanupAccess::cleanupWriteAhead(m),
                                           authority = m_authority, services, authorization,
                                           ended = std::move(ended)](std::stop_token stop) mutable {
        auto progress = [model, main, services](const CleanupProgressState& state) {
            main->post([model, state, services] {
                if (auto m = model.lock()) m->receive(state, services);
            });
        };
        auto authorize = [model, authority, authorization](const CleanupPlanItem& item) -> std::optional<std::string> {
            if (model.expired()) return std::string(kClosedBeforeMove);
            return authority->refusal(item, authorization);
        };
        CleanupRecord record =
            executor->execute(plan, Uuid::random(), progress, authorize, journal, stop, ahead).record;
        main->post([weak, model, record = std::move(record), services, ended = std::move(ended)]() mutable {
            auto engine = weak.lock();
            auto m = model.lock();
            if (!engine || !m) return ended();
            engine->cleanupFinished(*m, record, services, std::move(ended));
        });
    });
    MaintainCleanupAccess::storeCleanupTask(m, std::move(task));
    handler->finish();
}

void MaintainEngine::cleanupFinished(TessikModel& m, const CleanupRecord& record, std::uint64_t services,
                                     std::function<void()> ended) {
    MaintainCleanupAccess::finishCleanup(
        m, record, services, [weak = weak_from_this(), model = m.weak_from_this(), record, services, ended]() mutable {
            auto engine = weak.lock();
            auto m = model.lock();
            if (!engine || !m) return ended();
            const Date now = m->now();
            write(*m, [&](MaintainModePreferences& p) { p.lastAutomaticCleanupAt = record.completedAt; });
            write(*m, [&](MaintainModePreferences& p) { p.nextEvaluationAt = nextDate(p.cadence, now); });
            const MaintainModePreferences& maintain = m->m_storedPreferences.maintainMode;
            const std::optional<std::int64_t> days =
                maintain.permanentlyRemoveStagedItems ? std::optional(maintain.trashGraceDays) : std::nullopt;
            m->m_maintainNotifications->postCleanupReceipt(record, days, [weak, model, record, services, ended] {
                auto engine = weak.lock();
                auto m = model.lock();
                if (engine && m && m->m_storageServiceGeneration == services) {
                    m->m_maintainIsWorking.set(false);
                    m->m_notice.set(SharedFormatters::shared().bytes(record.movedBytes) +
                                    " moved to Trash by Maintain Mode. The receipt is in Cleanup Receipts.");
                    engine->scheduleWakeup();
                }
                ended();
            });
        });
}

}  // namespace dravik
