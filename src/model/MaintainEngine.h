#pragma once

// Maintain Mode's engine: the single wake-up, the tests that decide what a
// wake-up does, the routine checks, the safety scan and the automatic
// cleanup of announced Safe caches and logs after their notice.
//
// Threads and ownership:
// - The model owns the engine (it is the model's Maintain port); the engine
//   works on the parts of the model it is given (Parts), held weakly: they
//   live as long as the model does. Everything here runs on the main thread.
// - Every answer and hand-back goes through the engine's background steps:
//   it runs only while the engine and the model both live, and otherwise
//   only closes what it must (the handler, the cleanup slot's task).
// - The wake-up is the model's MainThreadAlarm: a deadline on the
//   continuous clock, so it counts time asleep and ignores wall-clock
//   changes; its job holds the engine and the model weakly.
// - The notification service answers on the main executor; each handler
//   tests again what it depends on after every answer.
// - The automatic cleanup runs on the model's cleanup slot, on a thread of
//   the model's task group. There it asks `authority()` before each item,
//   which never waits for the main thread; progress and the receipt go to
//   the main thread through the main executor; checkpoints go through the
//   model's journal writer.
// - The floor check is arithmetic on the volume list, on the main thread;
//   its repeating task only sleeps 300 s of continuous time between posts.
// - Final removal runs the executor's permanentlyRemove on the cleanup
//   slot's thread and asks `authority()` before each item; the result comes
//   back to the main thread, where the receipt is updated and saved.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "cleanup/PermanentRemovalExecution.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/ContinuousClockReading.h"
#include "model/MaintainAuthority.h"
#include "model/NeighbourPorts.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

class CleanupReview;
class CleanupRun;
class CleanupSlot;
class MaintainAccess;
class ModelActivity;
class ModelNavigation;
class ModelSettings;
class Receipts;
class ScanLifecycle;
class TessikModel;
class WorkingVolume;
struct ModelEnvironment;

class MaintainEngine final : public MaintainModeHooks {
public:
    // The parts of the central model that Maintain Mode works across.
    struct Parts {
        const ModelEnvironment& environment;
        ModelSettings& settings;
        ModelNavigation& navigation;
        ModelActivity& activity;
        WorkingVolume& volume;
        Receipts& receipts;
        MaintainAccess& maintain;
        ScanLifecycle& scan;
        CleanupReview& review;
        CleanupSlot& cleanupSlot;
        CleanupRun& cleanup;
    };

    // Reads the continuous clock with its boot session.
    using ClockReading = std::function<std::optional<ContinuousClockReading>()>;

    static constexpr double kDeferral = 900;
    static constexpr double kRetryAfterIncomplete = 86'400;
    static constexpr double kLongestWait = 31'536'000;  // 365 days
    // Due checks are put off this many times in a row while the person reviews results.
    static constexpr int kReviewDeferrals = 4;

    static constexpr const char* kClosedBeforeMove = "Dravik closed before this item was moved.";

    // Makes the engine and sets it as the model's Maintain port (once, by
    // the composition root). `reading` is the system's boot session with
    // the model's clock when empty.
    static std::shared_ptr<MaintainEngine> install(const std::shared_ptr<TessikModel>& model,
                                                   ClockReading reading = {});

    // The port.
    void scheduleWakeup() override;
    void checkFreeSpaceFloor(const std::vector<StorageVolume>& volumes) override;
    void finishMaintainEvaluation(const ScanSnapshot& snapshot, std::function<void()> done) override;
    void finishMaintainExecution(const ScanSnapshot& snapshot, const Uuid& proposalID,
                                 std::function<void()> done) override;
    void maintainScanStopped(const ScanPurpose& purpose) override;
    void resumeMaintainMode() override;
    void checkMaintainModeNow() override;
    void maintainAuthorityChanged() override;
    // The free-space floor: its repeating check, the person's choice of floor,
    // and the review its alert offers.
    void startFloorMonitoring() override;
    void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor) override;
    void reviewFloorCleanup() override;
    void openFloorReview() override;

    // The floor is checked this often, in seconds of continuous time.
    static constexpr double kFloorCheckPeriod = 300;

    // The person's settings changes (MaintainSettings.cpp) and their
    // answers to a scheduled cleanup (MaintainScheduledCleanup.cpp). None
    // throws: each tells its outcome through the model's notice or error.
    void setMaintainModeEnabled(bool enabled) override;
    void setMaintainModeOperation(MaintainModeOperation operation) override;
    void requestMaintainNotificationPermission() override;
    void setPermanentRemovalEnabled(bool enabled) override;
    void setMaintainCadence(MaintainModeCadence cadence) override;
    void setMaintainCategory(MaintainModeCategory category, bool included) override;
    void reviewPendingMaintainCleanup() override;
    void runPendingMaintainCleanupNow() override;
    void skipPendingMaintainCleanup() override;
    void invalidatePendingMaintainProposal() override;

    // What the automatic cleanup asks before each item; any thread.
    const MaintainAuthority& authority() const { return *m_authority; }
    // How long the wake-up planned last waits, in seconds; none when no
    // wake-up was planned since the last cancellation.
    std::optional<double> plannedWakeupDelay() const { return m_plannedDelay; }
    // How many wake-ups have come: other main-thread posts (the floor check,
    // store writes) can arrive in the same instant, so a wait for one wake-up
    // counts them rather than posts.
    std::uint64_t wakeupCount() const { return m_wakeups; }

    // Final removal after the grace period: when the first Maintain receipt
    // falls due, and the receipt to remove now.
    std::optional<Date> earliestPermanentRemovalDate() const;
    std::optional<CleanupRecord> duePermanentRemovalRecord() const;

    // `model` is what owns the parts: the engine touches them only while it lives.
    MaintainEngine(Parts parts, std::weak_ptr<const void> model, ClockReading reading);

private:
    struct Handler;

    void handleWakeup();
    void deferWakeup(double seconds);
    void armWakeup(Parts& parts, double seconds);
    static bool isReviewingResults(const Parts& parts);
    static bool isBusy(const Parts& parts);
    // One field of the Maintain settings, stored and saved.
    static void write(Parts& parts, const std::function<void(MaintainModePreferences&)>& change);
    Date cadenceStep(const Parts& parts, Date from) const;

    // Evaluation, after the permission was read.
    void evaluate(Parts& parts, const ScanSnapshot& snapshot, Date now, MaintainNotificationAuthorization auth,
                  const std::shared_ptr<Handler>& handler);
    void proposalPosted(Parts& parts, const MaintainProposal& proposal, std::uint64_t generation,
                        const std::shared_ptr<Handler>& handler);
    // Execution, after the permission was read and after the announcement was withdrawn.
    void executeAuthorized(Parts& parts, const ScanSnapshot& snapshot, Date now,
                           MaintainNotificationAuthorization auth, const std::shared_ptr<Handler>& handler);
    // Takes the announcement back, then says `notice` and stops working.
    void withdrawThenStop(Parts& parts, const char* notice, const std::shared_ptr<Handler>& handler);
    void startCleanup(Parts& parts, const CleanupPlan& plan, const std::shared_ptr<Handler>& handler);
    void cleanupFinished(Parts& parts, const CleanupRecord& record, std::uint64_t serviceGeneration,
                         std::function<void()> ended);
    bool stillCurrent(const Parts& parts, const Handler& handler) const;
    void stopWorking(Parts& parts, bool plan, const std::shared_ptr<Handler>& handler);
    // The answer to "Authorize": kept only while nothing it depends on changed.
    void automaticCleanupAnswered(Parts& parts, MaintainNotificationAuthorization permission);
    // The pending proposal when it may be reviewed or run on the selected
    // volume; else none, after saying why (with nothing pending, nothing is said).
    static std::optional<MaintainProposal> proposalToAnswer(Parts& parts, const char* notStartup);

    // The free-space floor. `volumes` none: the model's volume provider,
    // asked only when there is something to judge.
    void checkFloor(Parts& parts, const std::vector<StorageVolume>* volumes);
    void markFloorReviewed(Parts& parts);
    void floorPlanPrepared(Parts& parts, const std::optional<CleanupPlan>& plan, std::int64_t floor,
                           std::int64_t free, std::int64_t goal);

    // Final removal after the grace period.
    struct Removal;
    void performPermanentRemoval(Parts& parts, const CleanupRecord& record);
    void removalAuthorized(Parts& parts, const std::shared_ptr<Removal>& removal,
                           MaintainNotificationAuthorization permission);
    void finishPermanentRemoval(Parts& parts, const Removal& removal, const PermanentRemovalExecution& result,
                                std::function<void()> ended);
    void reportPermanentRemoval(Parts& parts, const PermanentRemovalExecution& result,
                                std::function<void()> then);

    Parts m_parts;
    // The parts, for as long as the model lives (it shares the model's life).
    std::weak_ptr<Parts> m_model;
    ClockReading m_reading;
    std::shared_ptr<MaintainAuthority> m_authority = std::make_shared<MaintainAuthority>();
    std::optional<double> m_plannedDelay;
    std::uint64_t m_wakeups = 0;
    // Every answer and hand-back runs while the engine and the model live.
    BackgroundSteps m_steps;
};

}  // namespace dravik
