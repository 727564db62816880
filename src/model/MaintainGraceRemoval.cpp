// Final removal after the grace period: what Maintain Mode's own cleanups
// put in the Trash is deleted for good once `trashGraceDays` have passed,
// one receipt per wake-up, failing closed on anything changed.
//
// Threads: the decisions and every receipt update run on the main thread;
// the executor's removal runs on the cleanup slot's thread and asks the
// engine's authority before each item, never the main thread. The receipts
// file is written on the store-write queue.

#include <algorithm>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "maintain/GracePeriodRemovalPolicy.h"
#include "model/CleanupReview.h"
#include "model/CleanupSlot.h"
#include "model/MaintainAccess.h"
#include "model/MaintainEngine.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/Receipts.h"
#include "model/WorkingVolume.h"

namespace dravik {

namespace {

constexpr const char* kPermissionGone =
    "Final removal was cancelled because notifications are no longer allowed. Recorded items remain in Trash.";
// Name of the extra row that a stopped run adds to the receipt's recovery failures. It goes in
// under the fixed id finalRemovalStoppedID, so a later stop can replace it instead of adding a
// second one.
constexpr const char* kStoppedRowName = "Final removal stopped";
constexpr const char* kStoppedRowReason =
    "The remaining items stay in Trash and will not be removed automatically.";
constexpr const char* kStopped =
    "Permanent removal stopped. Remaining recorded items stay in Trash and will not be retried automatically.";
constexpr const char* kLeftAlone =
    "Maintain Mode left changed or unverifiable Trash items alone. See Cleanup Receipts for details.";
constexpr const char* kNothingRemained =
    "No recorded Maintain Mode recovery items remained at the end of the grace period.";

}  // namespace

// One final removal: the receipt, its executor and the generations it started under.
struct MaintainEngine::Removal {
    // A copy taken at the start. The executor works from it, while finishPermanentRemoval uses
    // only its id to find the live receipt again, which may have changed or gone by then.
    CleanupRecord record;
    std::shared_ptr<FileSystemCleanupExecutor> executor;
    // Compared for equality when the permission answer arrives and again at the end; a difference
    // means the selected volume's services were replaced in between.
    std::uint64_t services = 0;       // S
    // Handed to the engine's authority at each check, so that permission withdrawn after the start
    // can still stop the items not yet removed.
    std::uint64_t authorization = 0;  // A
    // Has to be given back to the cleanup slot on every way out, directly through taskEnded or
    // through the ending callback.
    std::uint64_t task = 0;           // T
};

// The policy works this out from the receipts, the preferences, the current time and m_reading().
// Empty when the model is gone or nothing is planned.
std::optional<Date> MaintainEngine::earliestPermanentRemovalDate() const {
    auto model = m_model.lock();
    if (!model) return std::nullopt;
    return GracePeriodRemovalPolicy::earliestDueDate(model->receipts.history().value(),
                                                     model->settings.preferences().maintainMode, model->environment.now(), m_reading());
}

// The policy answers with an index into the history. The record is returned as a copy, so it stays
// usable when the history is changed afterwards.
std::optional<CleanupRecord> MaintainEngine::duePermanentRemovalRecord() const {
    auto model = m_model.lock();
    if (!model) return std::nullopt;
    const std::vector<CleanupRecord>& history = model->receipts.history().value();
    const auto due = GracePeriodRemovalPolicy::dueRecord(history, model->settings.preferences().maintainMode,
                                                         model->environment.now(), m_reading());
    return due ? std::optional(history[*due]) : std::nullopt;
}

// Starts one removal: finds an executor for the record's volume, marks the app busy, notes the
// generations and asks for the notification permission. Nothing is deleted here; removalAuthorized
// continues once the answer is in. While another cleanup is running, only the wake-up is put off
// and the receipt stays as it is.
void MaintainEngine::performPermanentRemoval(Parts& m, const CleanupRecord& record) {
    if (m.activity.cleanupActivity().value() != CleanupActivity::idle) return deferWakeup(kDeferral);

    // Built afresh on the volume as mounted now; the selected volume's
    // executor may stand for another mount of it.
    std::shared_ptr<FileSystemCleanupExecutor> executor;
    if (m.volume.isVolumeConnected(record))
        if (const std::optional<StorageVolume> volume = m.volume.freshlyResolvedVolume(record))
            executor = m.environment.makeServices(*volume, m.environment.startupHomeURL).executor;
    // Reached when the volume is not connected, when it could not be resolved, or when no executor
    // could be made for it. The receipt is not touched, so the deferred wake-up can try it again.
    if (!executor) {
        m.activity.setMaintainIsWorking(false);
        deferWakeup(kDeferral);
        m.navigation.setNotice("Final removal paused until " + record.volumeName.value_or("the original volume") +
                       " is connected. Recovery references were preserved.");
        return;
    }

    m.activity.setMaintainIsWorking(true);
    // Set before the permission is asked, because the answer comes later and the idle check at the
    // top must already turn away a second removal by then.
    m.activity.setCleanupActivity(CleanupActivity::purging);
    m.activity.setCleanupProgress(std::nullopt);
    // Clears a stop left from an earlier run. If the flag is set when removalAuthorized reads it,
    // the stop was meant for this run.
    m.cleanupSlot.setPurgeStoppedByUser(false);
    auto removal = std::make_shared<Removal>();
    removal->record = record;
    removal->executor = std::move(executor);
    removal->services = m.volume.storageServiceGeneration();
    removal->authorization = m.maintain.maintainAuthorizationGeneration();
    removal->task = m.cleanupSlot.beginTask(true);
    m.maintain.notifications().authorizationState(
        m_steps.answer(m_model, [this, removal](Parts& m, MaintainNotificationAuthorization answer) {
            removalAuthorized(m, removal, answer);
        }));
}

// Second stage, run with the permission answer. Everything that may have changed during the wait
// is checked again before the executor starts. Until the ending callback exists, each early return
// must end the task itself.
void MaintainEngine::removalAuthorized(Parts& m, const std::shared_ptr<Removal>& removal,
                                       MaintainNotificationAuthorization permission) {
    // The selected volume's services were replaced meanwhile: nothing is removed, nothing said.
    if (removal->services != m.volume.storageServiceGeneration())
        return m.cleanupSlot.taskEnded(removal->task);
    m.maintain.setNotificationAuthorization(permission);
    // Takes back the busy state set by performPermanentRemoval. It does not end the task, so its
    // callers do that as well.
    auto refuse = [&] {
        m.activity.setCleanupActivity(CleanupActivity::idle);
        m.activity.setMaintainIsWorking(false);
    };
    if (permission != MaintainNotificationAuthorization::authorized) {
        refuse();
        m.maintain.downgradeMaintainModeToReminders(kPermissionGone);
        return m.cleanupSlot.taskEnded(removal->task);
    }
    // Read again here, since Maintain Mode or permanent removal may have been switched off while
    // the permission was being asked. The wake-up is then planned anew under the current settings.
    const MaintainModePreferences& maintain = m.settings.preferences().maintainMode;
    if (!maintain.enabled || !maintain.permanentlyRemoveStagedItems) {
        refuse();
        scheduleWakeup();
        return m.cleanupSlot.taskEnded(removal->task);
    }
    // Quitting while the permission was read: the receipt stays due for the next launch.
    if (m.activity.isQuitting()) {
        refuse();
        return m.cleanupSlot.taskEnded(removal->task);
    }

    // Opens a change on the disk map for the record's own volume; a record without a volume id
    // falls back to the selected one.
    const Uuid change = m.environment.diskMapSession->beginChange(removal->record.volumeID.value_or(m.volume.selectedVolume()->id));
    // Closes both the disk map change and the task. From here on each path must finish by calling
    // this instead of taskEnded, or the change would stay open.
    std::function<void()> ended = m.cleanupSlot.ending(change, removal->task);
    // Stopped by the person before anything could start: a stopped run that removed nothing.
    if (m.cleanupSlot.purgeStoppedByUser()) return finishPermanentRemoval(m, *removal, {.stopped = true}, std::move(ended));

    auto finished = m_steps.toMain(
        m_model,
        [this, removal, ended](Parts& m, PermanentRemovalExecution result) {
            finishPermanentRemoval(m, *removal, result, ended);
        },
        ended);
    // The worker holds only a weak reference to the model but shares the authority, so it can ask
    // for leave while the model is being torn down without keeping the model alive.
    BackgroundTask task = m_steps.start([model = m_model, authority = m_authority, removal,
                                         finished = std::move(finished)](std::stop_token stop) mutable {
        // Answers no once the model is gone or the authority no longer allows the generation the
        // removal started under.
        auto authorize = [model, authority, startedUnder = removal->authorization] {
            return !model.expired() && authority->removalAllowed(startedUnder);
        };
        finished(removal->executor->permanentlyRemove(removal->record, authorize, stop));
    });
    m.cleanupSlot.storeTask(std::move(task));
}

// Last stage: writes the outcome into the receipt, saves the receipts and then reports. The
// receipt is updated even when the services were replaced meanwhile, because the files are gone
// from the disk either way; only the activity state and the messages depend on the volume still
// being current.
void MaintainEngine::finishPermanentRemoval(Parts& m, const Removal& removal,
                                            const PermanentRemovalExecution& result, std::function<void()> ended) {
    const bool current = removal.services == m.volume.storageServiceGeneration();
    if (current) {
        m.activity.setCleanupActivity(CleanupActivity::idle);
        m.activity.setCleanupProgress(std::nullopt);
        m.activity.setMaintainIsWorking(false);
    }
    const Uuid id = removal.record.id;
    auto holds = [&] {
        return std::any_of(m.receipts.history()->begin(), m.receipts.history()->end(), [&](const CleanupRecord& r) { return r.id == id; });
    };
    if (!holds()) {
        // Taken out of the receipts meanwhile: nothing to update or save.
        scheduleWakeup();
        return ended();
    }
    // True when quitting, not the person, cut the run short. It must be worked out before the next
    // line clears the flag it reads.
    const bool quitCut = result.stopped && m.activity.isQuitting() && !m.cleanupSlot.purgeStoppedByUser();
    m.cleanupSlot.setPurgeStoppedByUser(false);
    // Items that need no further attempt: those removed now and those already gone. With A
    // removed, B gone and C failed, A and B leave the recovery items and C stays.
    std::set<Uuid> resolved = result.removedItemIDs;
    resolved.insert(result.goneItemIDs.begin(), result.goneItemIDs.end());

    // Each step is its own publication of the receipts.
    auto step = [&](const std::function<void(CleanupRecord&)>& change) {
        // The search result is used unchecked, which relies on the holds() check above. A step
        // must therefore never take the record itself out of the history.
        m.receipts.modifyHistory([&](std::vector<CleanupRecord>& list) {
            const auto found = std::find_if(list.begin(), list.end(), [&](const CleanupRecord& r) { return r.id == id; });
            change(*found);
        });
    };
    step([&](CleanupRecord& r) {
        std::erase_if(r.recoveryItems, [&](const RecoveryItem& item) { return resolved.contains(item.id); });
    });
    // Only items removed by this run lose their rows; those found already gone keep theirs.
    step([&](CleanupRecord& r) { r.dropRecoveryRows(result.removedItemIDs); });
    step([&](CleanupRecord& r) {
        r.permanentlyRemovedBytes = saturatingAdd(r.permanentlyRemovedBytes, result.removedBytes);
    });
    step([&](CleanupRecord& r) {
        r.permanentlyRemovedItemCount = saturatingAdd(r.permanentlyRemovedItemCount, result.removedItemCount);
    });
    // Under a quit cut the items that stay get their rows when they are tried again.
    std::vector<CleanupFailure> rows;
    for (const CleanupFailure& failure : result.failures)
        if (!quitCut || resolved.contains(failure.id)) rows.push_back(failure);
    // A new row replaces an older one with the same item id, so repeated attempts do not pile up
    // rows for one item.
    step([&](CleanupRecord& r) {
        std::erase_if(r.recoveryFailures, [&](const CleanupFailure& old) {
            return std::any_of(rows.begin(), rows.end(), [&](const CleanupFailure& row) { return row.id == old.id; });
        });
        r.recoveryFailures.insert(r.recoveryFailures.end(), rows.begin(), rows.end());
    });

    const Date now = m.environment.now();
    // A stop by the person counts as the final run and gets the date and the flag. A quit cut gets
    // neither.
    if (!quitCut) {
        step([&](CleanupRecord& r) { r.permanentlyRemovedAt = now; });
        step([&](CleanupRecord& r) { r.finalRemovalRan = true; });
        if (result.stopped)
            step([&](CleanupRecord& r) {
                std::erase_if(r.recoveryFailures,
                              [](const CleanupFailure& row) { return row.id == CleanupFailure::finalRemovalStoppedID; });
                r.recoveryFailures.push_back({CleanupFailure::finalRemovalStoppedID, kStoppedRowName, kStoppedRowReason});
            });
    } else if (result.removedBytes > 0) {
        // The receipt keeps no date yet, so this stamp is what marks results taken before as stale.
        m.settings.editPreferences([now](AppPreferences& p) { p.lastTrashChangeAt = now; });
    }
    // No items left means unavailable. After a quit cut, an available receipt turns partial only
    // if something was resolved: with three items and one removed it becomes partial, with none
    // removed it keeps its state. Otherwise any failure makes it partial.
    step([&](CleanupRecord& r) {
        if (r.recoveryItems.empty())
            r.recoveryState = RecoveryState::unavailable;
        else if (quitCut ? !resolved.empty() && r.recoveryState == RecoveryState::available : !result.failures.empty())
            r.recoveryState = RecoveryState::partial;
    });

    // Looked up again because the steps above changed the history, and the copy in removal.record
    // still shows the state from before the run.
    const auto updated = std::find_if(m.receipts.history()->begin(), m.receipts.history()->end(),
                                      [&](const CleanupRecord& r) { return r.id == id; });
    const bool shown = current && m.volume.recordBelongsToSelectedVolume(*updated);
    if (shown) {
        m.receipts.setSelectedHistoryID(id);
        if (m.review.latestCleanup().value() && m.review.latestCleanup().value()->id == id) m.review.setLatestCleanup(*updated);
    }

    // Runs after the save attempt, whether or not it succeeded. A failed save is shown only when
    // the record belongs to the selected volume, and the result is still reported afterwards.
    auto saved = m_steps.toMain(
        m_model,
        [this, result, quitCut, shown, ended](Parts& m, std::optional<std::string> failure) {
            if (failure && shown)
                m.navigation.setErrorMessage("Permanent removal finished, but its receipt could not be saved: " + *failure);
            // A quit cut says nothing and plans nothing: the rest is removed after the next launch.
            if (quitCut) return ended();
            // Plans the next wake-up before ending the task. It is passed on as the last step, so
            // a report that waits for a notification delays both.
            auto plan = [wake = m_steps.answer([this] { scheduleWakeup(); }), ended]() mutable {
                wake();
                ended();
            };
            if (!shown) return plan();
            reportPermanentRemoval(m, result, std::move(plan));
        },
        ended);
    // The list is copied here, at the time of posting, so the queue writes a fixed state and does
    // not read the live history from another thread.
    m.environment.storeWrites->post(
        [store = m.environment.historyStore, list = m.receipts.history().value(), saved = std::move(saved)] {
            std::optional<std::string> failure;
            // An exception is turned into text and carried back to the main thread, so the ending
            // still runs when saving fails.
            try {
                store->save(list);
            } catch (const std::exception& error) {
                failure = localizedDescription(error);
            }
            saved(std::move(failure));
        });
}

// Chooses one message for the outcome. The order matters: a stop is reported as such even if some
// items were removed first. Each path must lead to then, since that plans the next wake-up and
// ends the task.
void MaintainEngine::reportPermanentRemoval(Parts& m, const PermanentRemovalExecution& result,
                                            std::function<void()> then) {
    if (result.removedItemCount > 0 || result.removedBytes > 0) m.environment.diskMapSession->invalidate(m.volume.selectedVolume()->id);
    const std::string removed = SharedFormatters::shared().bytes(result.removedBytes);
    if (result.stopped) {
        m.navigation.setNotice(kStopped);
    } else if (result.removedItemCount > 0) {
        // The task found notifications allowed when it began; no second ask.
        m.maintain.notifications().postPermanentRemovalReceipt(
            result.removedBytes, result.removedItemCount,
            m_steps.answer(
                m_model,
                [removed, then](Parts& m) {
                    m.navigation.setNotice(removed + " was permanently removed after the Maintain Mode grace period.");
                    then();
                },
                then));
        return;
    } else if (result.removedBytes > 0) {
        // Reached with bytes freed but no item counted as removed.
        m.navigation.setNotice(removed + " was permanently removed, but some items need attention. See Cleanup Receipts for "
                                 "details.");
    } else if (!result.failures.empty()) {
        m.navigation.setNotice(kLeftAlone);
    } else {
        m.navigation.setNotice(kNothingRemained);
    }
    then();
}

}  // namespace dravik
