// Scans of the selected volume: starting one, publishing its progress,
// adopting its result, saving and recording it, and handing it on to
// Maintain Mode; and whether the published results can still be trusted.
//
// The scan runs in the scan slot on a thread of its own (the scanner blocks
// it); everything else here runs on the main thread, where each step that
// comes back from another thread is dropped when the services' generation
// moved on since the scan began.

#include "model/ScanLifecycle.h"

#include <future>
#include <string_view>
#include <system_error>

#include "core/TessikError.h"
#include "core/SharedFormatters.h"

namespace dravik {

namespace {

// The match is on the exact label and value text. A candidate whose evidence row is worded
// differently counts as not picked, so beginScan does not carry its path into the rescan.
bool isPickedOnMap(const ScanCandidate& candidate) {
    for (const CandidateEvidence& e : candidate.evidence)
        if (e.label == "Picked" && e.value == "By you, on the storage map") return true;
    return false;
}

// Candidates for the picked paths the result no longer lists, measured
// again, in the order of the paths. A path the scanner refuses or cannot
// measure is left out: the person sees it missing from the new results.
std::vector<ScanCandidate> remeasuredPicks(const FileSystemScanner& scanner, const std::vector<std::string>& picked,
                                           const ScanSnapshot& result) {
    // The views point into the paths of `result`, so its candidates must stay unchanged until this
    // returns. The caller appends the returned list only afterwards.
    std::set<std::string_view> listed;
    for (const ScanCandidate& c : result.candidates) listed.insert(c.path);
    std::vector<ScanCandidate> back;
    for (const std::string& path : picked) {
        // A path the scan found by itself keeps the scan's own candidate; measuring it again would
        // list the file twice.
        if (listed.contains(path)) continue;
        try {
            back.push_back(scanner.pickedCandidate(path));
        } catch (const TessikError&) {
            continue;  // no longer a place large files may be picked from
        } catch (const std::system_error&) {
            continue;  // gone or unreadable now
        }
    }
    return back;
}

// With 3 of 8 categories done, the words end in "3 of 8 categories complete."
std::string announcement(const ScanProgressState& progress) {
    return "Scanning " + std::string(displayTitle(progress.category)) + ". " +
           std::to_string(progress.completedCategories) + " of " + std::to_string(progress.totalCategories) +
           " categories complete.";
}

}  // namespace

ScanLifecycle::ScanLifecycle(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                             Receipts& receipts, StorageHistory& storage, MaintainAccess& maintain,
                             ModelSettings& settings, ModelNavigation& navigation, ModelActivity& activity)
    : m_env(environment),
      m_volume(volume),
      m_selected(selected),
      m_receipts(receipts),
      m_storage(storage),
      m_maintain(maintain),
      m_settings(settings),
      m_navigation(navigation),
      m_activity(activity),
      m_steps(environment.mainExecutor, environment.tasks) {}

// The scan runs on a thread of its own and would otherwise work on towards a result that no one is
// left to adopt.
ScanLifecycle::~ScanLifecycle() { m_scanTask.cancel(); }

// The mark holds the id of one snapshot, so it lapses by itself once results with another id are
// published. Pruning through publishCandidates keeps the id and therefore the mark.
bool ScanLifecycle::currentSnapshotIncludesAggressiveMakeRoomSearch() const {
    return aggressiveMakeRoomSnapshotID().value() == snapshot()->id;
}

// --- Starting and stopping -------------------------------------------------------------

void ScanLifecycle::beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) {
    // The refusals come before any change to the session, so a refused start leaves the results,
    // the selection and an open plan as they were. The first two refuse without a word; a missing
    // scanner is explained to the person.
    if (m_activity.isScanning().value()) return;
    if (!m_activity.cleanupIsIdle()) return;
    VolumeSessionSlot& session = m_volume.session();
    if (!m_volume.scanner()) {
        m_navigation.setErrorMessage("Reconnect " + m_volume.selectedVolume()->name + " before scanning it.");
        return;
    }
    m_scanTask.cancel();

    // Paths of selected map picks. The scan may not list them on its own, so the task hands them
    // to remeasuredPicks once the scan is done.
    std::vector<std::string> picked;
    if (preservingSelection) {
        ScanSelectionPolicy::PriorSelections prior;
        const std::set<Uuid>& selected = m_selected.ids().value();
        // Deselected candidates are recorded too, as false, so that the policy can tell an item
        // the person left out from one that was not there before. Keys are used rather than ids,
        // to match candidates across two scans.
        for (const ScanCandidate& c : session.snapshot->candidates) {
            const bool isSelected = selected.contains(c.id);
            prior.insert_or_assign(ScanSelectionKey::of(c), isSelected);  // the later of two equal keys stands
            if (isSelected && isPickedOnMap(c)) picked.push_back(c.path);
        }
        session->scanPriorSelections = std::move(prior);
    } else {
        session->scanPriorSelections.reset();
    }
    session.isRefreshingCleanupResults.set(preservingSelection);
    // Kept in the session as well as in the task, because cancelMaintainScan and the end of the
    // scan need to know what kind of scan is running. Both ways of ending set it back to manual.
    session->scanPurpose = purpose;
    if (purpose.isMaintain()) {
        m_activity.setMaintainIsWorking(true);
        m_maintain.setMaintainReviewDeferralCount(0);
    } else {
        m_activity.setMaintainIsWorking(false);
    }

    session.latestCleanup.set(std::nullopt);
    session.activePlan.set(std::nullopt);
    session.trashEmptyingResult.set(std::nullopt);
    session.inspectedCandidateID.set(std::nullopt);
    m_activity.setScanning(true);
    session.scanProgress.set(std::nullopt);
    session->lastAnnouncedScanCategory.reset();
    // Cleared only after the loop above has read the selected ids; clearing earlier would record
    // every candidate as deselected and lose the picks. Each progress report fills the selection
    // again.
    m_selected.clear();
    session->scanSelectionOverrides.clear();

    // Only a manual scan heeds stayOnCurrentPage. Make Room opens its own page in either case, and
    // Maintain Mode scans leave the person where they are.
    if (purpose.kind == ScanPurpose::Kind::manual && !stayOnCurrentPage)
        m_navigation.setSection(AppSection::clean);
    else if (purpose.kind == ScanPurpose::Kind::makeRoom)
        m_navigation.setSection(AppSection::makeRoom);

    const AppPreferences& preferences = m_settings.preferences();
    // Paths the person chose to keep are passed to the scanner as exclusions too: two excluded
    // folders and three kept paths make a list of five.
    std::vector<std::string> exclusions = preferences.excludedPaths;
    exclusions.insert(exclusions.end(), preferences.keptCandidatePaths.begin(), preferences.keptCandidatePaths.end());

    // Both hand-backs are dropped once the volume changed after this start.
    auto progress = m_steps.toMain(m_volume.generation(), [this](const ScanProgressState& report) { receive(report); });
    auto ended = m_steps.toMain(m_volume.generation(),
                                [this](ScanSnapshot result, bool cancelled) { scanTaskEnded(std::move(result), cancelled); });
    m_scanTask = m_steps.start([ask = m_steps.asker(), this, scanner = m_volume.scanner(), exclusions = std::move(exclusions),
                                picked = std::move(picked), purpose, progress = std::move(progress),
                                ended = std::move(ended)](std::stop_token stop) mutable {
        // The other settings are read on the main thread as the scan starts;
        // none when the model is gone or the application is going away.
        const std::optional<FileSystemScanner::Settings> read =
            ask([this, purpose, exclusions] { return scanSettingsAtStart(purpose, exclusions); });
        if (!read) return;

        ScanSnapshot result = scanner->scan(*read, progress, stop);
        // Read after the scan returns, so a stop that came too late to cut it short gives
        // `cancelled` together with a status such as ready. Both facts are handed on, and
        // scanTaskEnded tells the cases apart.
        const bool cancelled = stop.stop_requested();
        // The same condition under which scanTaskEnded throws the result away, so the picks are
        // not measured for nothing. Keep the two tests in step: if this one alone were wider,
        // picks would be missing from results that are adopted.
        const bool takesStoppedPath = cancelled && result.status != ScanStatus::cancelled && purpose.isMaintain();
        if (!takesStoppedPath && !picked.empty()) {
            std::vector<ScanCandidate> back = remeasuredPicks(*scanner, picked, result);
            result.candidates.insert(result.candidates.end(), std::make_move_iterator(back.begin()),
                                     std::make_move_iterator(back.end()));
        }
        ended(std::move(result), cancelled);
    });
}

FileSystemScanner::Settings ScanLifecycle::scanSettingsAtStart(const ScanPurpose& purpose,
                                                               std::vector<std::string> exclusions) const {
    // Runs on the main thread through the task's `ask`. The exclusions were fixed in beginScan,
    // while the other preferences are read here, when the task gets going.
    const AppPreferences& p = m_settings.preferences();
    FileSystemScanner::Settings s;
    s.exclusions = std::move(exclusions);
    s.excludedCategories = p.excludedCategories;
    s.excludedFileExtensions = {p.excludedFileExtensions.begin(), p.excludedFileExtensions.end()};
    s.excludedApplicationIDs = {p.excludedApplicationIDs.begin(), p.excludedApplicationIDs.end()};
    // A Make Room scan looks into personal folders even when their review is switched off, and
    // uses the wider profile. The Trash follows its own preference for either kind of scan.
    const bool makeRoom = purpose.kind == ScanPurpose::Kind::makeRoom;
    s.includePersonalFolders = makeRoom || p.personalFolderReviewEnabled;
    s.includeTrash = p.trashReviewEnabled;
    s.profile = makeRoom ? FileSystemScanProfile::makeRoomAggressive : FileSystemScanProfile::standard;
    return s;
}

// This only asks for the stop. The scanning flag and the progress stay until the task hands back
// its result and scanTaskEnded or finishScan resets them.
void ScanLifecycle::stopScan() {
    m_scanTask.cancel();
    m_navigation.setNotice("Stopping after the current item. Completed categories will remain available.");
}

// Deals with the task alone: the flags beginScan set are left as they are, and the session is not
// touched.
void ScanLifecycle::stopForVolumeChange() {
    m_scanTask.cancel();
    m_scanTask = BackgroundTask();
}

// An execution scan is cancelled in either case, an evaluation scan only with `anyMaintainScan`.
// Manual and Make Room scans are the person's own and go on.
void ScanLifecycle::cancelMaintainScan(bool anyMaintainScan) {
    const ScanPurpose::Kind kind = scanPurpose().kind;
    if (kind == ScanPurpose::Kind::maintainExecution ||
        (anyMaintainScan && kind == ScanPurpose::Kind::maintainEvaluation))
        m_scanTask.cancel();
}

// --- Progress and the end ----------------------------------------------------------------

std::set<Uuid> ScanLifecycle::resolvedSelection(const std::vector<ScanCandidate>& candidates) const {
    const VolumeSession::Bookkeeping& session = m_volume.session().bookkeeping();
    // The kept paths and exclusions are read afresh on each call, so a change made during a scan
    // counts from the next report. The prior selections must still be in the session at the call;
    // callers reset them only afterwards.
    return ScanSelectionPolicy::resolve(candidates, m_settings.keptPaths(), m_settings.excludedSinceScanTest(),
                                        session.scanSelectionOverrides, session.scanPriorSelections, m_env.now());
}

// Each report replaces the whole selection with one resolved from its candidates. A choice the
// person makes while the scan runs therefore lasts only through scanSelectionOverrides.
void ScanLifecycle::receive(const ScanProgressState& progress) {
    VolumeSessionSlot& session = m_volume.session();
    session.scanProgress.set(progress);
    m_selected.replace(resolvedSelection(progress.candidates));
    // Reports for categories A, A, B give two announcements, not three. beginScan resets the
    // remembered category, so the first report of a scan is announced.
    if (session->lastAnnouncedScanCategory != progress.category) {
        session->lastAnnouncedScanCategory = progress.category;
        m_env.announcer->announce(announcement(progress), AnnouncementPriority::medium);
    }
}

// A stopped Maintain Mode scan whose result does not itself say cancelled is dropped here, and the
// earlier results stay published. All other endings, a result marked cancelled among them, go on
// to finishScan.
void ScanLifecycle::scanTaskEnded(ScanSnapshot result, bool cancelled) {
    VolumeSessionSlot& session = m_volume.session();
    if (cancelled && result.status != ScanStatus::cancelled && session->scanPurpose.isMaintain()) {
        // Copied because the session's purpose is set back to manual below, before the hook needs
        // it.
        const ScanPurpose purpose = session->scanPurpose;
        m_activity.setScanning(false);
        session.isRefreshingCleanupResults.set(false);
        m_activity.setMaintainIsWorking(false);
        session.scanProgress.set(std::nullopt);
        session->lastAnnouncedScanCategory.reset();
        session->scanSelectionOverrides.clear();
        // The progress reports have overwritten the selection with ids from the dropped scan. With
        // prior selections at hand it is rebuilt for the old candidates, which are still the
        // published ones.
        if (session->scanPriorSelections)
            m_selected.replace(resolvedSelection(session.snapshot->candidates));
        session->scanPriorSelections.reset();
        session->scanPurpose = ScanPurpose::manual();
        // Called last, when the flags already say that no scan is running, so the hook meets a
        // settled state.
        if (!m_activity.isQuitting()) m_maintain.hooks().maintainScanStopped(purpose);
        return;
    }
    finishScan(std::move(result));
}

void ScanLifecycle::finishScan(ScanSnapshot result) {
    VolumeSessionSlot& session = m_volume.session();
    // Taken out and reset at once, so that both ways out of this method leave the session on
    // manual.
    const ScanPurpose purpose = session->scanPurpose;
    session->scanPurpose = ScanPurpose::manual();

    // Tested before anything is published or saved: a result of another volume must replace
    // neither the shown results nor the saved scan.
    if (!m_volume.selectedVolume()->isConnected || !m_volume.snapshotBelongsToSelectedVolume(result)) {
        m_activity.setScanning(false);
        session.isRefreshingCleanupResults.set(false);
        session->scanPriorSelections.reset();
        session.scanProgress.set(std::nullopt);
        m_activity.setMaintainIsWorking(false);
        m_navigation.setNotice(
            "The scan stopped because the selected volume disconnected or changed. Its previous saved result was "
            "preserved.");
        return;
    }

    // Set before the results are published, so that whoever reacts to the new snapshot already
    // finds the mark. A stopped Make Room scan does not earn it, as it did not cover everything.
    if (purpose.kind == ScanPurpose::Kind::makeRoom &&
        (result.status == ScanStatus::ready || result.status == ScanStatus::partial))
        session.aggressiveMakeRoomSnapshotID.set(result.id);

    // Results the person worked from (the Clean list, the Make Room plan)
    // change under them only with a word.
    const bool replacesPersonsResults = purpose.isMaintain() && !session->resultsFromMaintainScan &&
                                        !session.snapshot->candidates.empty();
    // Overwritten only after the test above has read the old value. Of two Maintain Mode scans in
    // a row, the first may replace the person's results and says so; the second replaces Maintain
    // Mode's own and stays silent.
    session->resultsFromMaintainScan = purpose.isMaintain();
    publishResults(std::move(result));
    if (replacesPersonsResults)
        m_navigation.setNotice(
            "Maintain Mode checked the disk, so the cleanup results and the Make Room plan were refreshed.");
    m_activity.setScanning(false);
    session.isRefreshingCleanupResults.set(false);
    session.scanProgress.set(std::nullopt);
    session->lastAnnouncedScanCategory.reset();
    // Resolved while the overrides and prior selections are still there, then both are cleared;
    // the other order would lose the choices made before and during the scan.
    m_selected.replace(resolvedSelection(session.snapshot->candidates));
    session->scanSelectionOverrides.clear();
    session->scanPriorSelections.reset();

    // Saved on the store's queue; the rest goes on on the main thread.
    const ScanSnapshot& adopted = session.snapshot.value();
    const std::string volumeID = adopted.volumeID.value_or(m_volume.scanVolumeID());
    // Both steps hold their own copy of the results, so a change to the published snapshot while
    // the file is written affects neither the save nor the checkpoint.
    m_steps.run(
        [store = m_env.snapshotStore, queue = m_env.storeWrites, result = adopted, volumeID] {
            // The job borrows this step's captures by reference, which holds only because get()
            // below waits for it to end. Going through the shared queue keeps this save in order
            // with the other store writes.
            std::future<void> saving = queue->submit([&store, &result, &volumeID] { store->save(result, volumeID); });
            try {
                saving.get();
                return true;
            } catch (const std::exception&) {
                return false;  // any failure to write it leaves the old file; the person is told
            }
        },
        [this, purpose, result = adopted](bool saved) { finishScanAfterSave(purpose, result, saved); });
}

void ScanLifecycle::finishScanAfterSave(const ScanPurpose& purpose, const ScanSnapshot& result, bool saved) {
    if (!saved) m_navigation.setNotice("The scan finished, but its local cache could not be saved.");
    // The closing words are for scans the person asked for; Maintain Mode scans end without them.
    if (!purpose.isMaintain()) {
        switch (result.status) {
        case ScanStatus::cancelled:
            m_navigation.setNotice("Scan stopped. Completed categories remain available.");
            break;
        case ScanStatus::partial:
            m_navigation.setNotice("Scan complete with limited access. Available findings are still usable.");
            break;
        case ScanStatus::ready:
            m_navigation.setNotice(result.candidates.empty()
                                       ? "Scan complete. Nothing urgent was found."
                                       : "Scan complete. Review the findings before anything changes.");
            break;
        case ScanStatus::neverScanned:
        case ScanStatus::scanning:
        case ScanStatus::failed:
            break;
        }
    }
    recordScanCheckpoint(purpose, result);
}

void ScanLifecycle::recordScanCheckpoint(const ScanPurpose& purpose, const ScanSnapshot& result) {
    std::optional<StorageStoryCheckpoint> checkpoint =
        StorageStoryCheckpoint::cleanupScan(result, m_volume.scanVolumeID());
    // Without a checkpoint or a store the chain still has to go on, or Maintain Mode would not
    // hear of the result and a waiting floor review would not open.
    if (!checkpoint || !m_storage.hasStoryStore()) {
        finishScanAfterStory(purpose, result);
        return;
    }
    // The callback captures copies, since the referenced arguments may be gone when it runs. It
    // goes on whether or not the checkpoint was stored.
    m_storage.recordCheckpoint(std::move(*checkpoint), [this, purpose, result](auto stored, auto storeError) {
        if (stored) {
            m_storage.clearStorageStoryLoadError();
        } else if (!purpose.isMaintain()) {
            if (storeError) m_storage.setStorageStoryLoadError(std::move(storeError));
            m_navigation.setNotice("The scan finished, but its private Storage Story checkpoint could not be saved.");
        }
        finishScanAfterStory(purpose, result);
    });
}

void ScanLifecycle::finishScanAfterStory(const ScanPurpose& purpose, const ScanSnapshot& result) {
    // Maintain Mode calls back on the main thread; the scan goes on from a fresh turn.
    auto next = [this] { m_steps.onMain([this] { finishScanWithFloorReview(); }); };
    MaintainModeHooks& maintain = m_maintain.hooks();
    // A hook that takes the result also takes `next`, and the floor review waits until it calls
    // that. An evaluation ends in this branch, an execution in the one below.
    if (m_maintain.hasHooks() && purpose.kind == ScanPurpose::Kind::maintainEvaluation) {
        maintain.finishMaintainEvaluation(result, std::move(next));
        return;
    }
    // An execution scan without a proposal id has nothing to report against and goes straight to
    // the floor review.
    if (m_maintain.hasHooks() && purpose.kind == ScanPurpose::Kind::maintainExecution && purpose.proposalID) {
        maintain.finishMaintainExecution(result, *purpose.proposalID, std::move(next));
        return;
    }
    finishScanWithFloorReview();
}

void ScanLifecycle::finishScanWithFloorReview() {
    const std::optional<Date> askedAt = m_maintain.floorReviewAfterScan();
    if (!askedAt) return;
    // The request is spent before its age is looked at, so one older than kFloorReviewWait is
    // dropped rather than kept for a later scan.
    m_maintain.setFloorReviewAfterScan(std::nullopt);
    if (m_env.now().timeIntervalSince(*askedAt) < kFloorReviewWait && m_maintain.hasHooks())
        m_maintain.hooks().openFloorReview();
}

// --- Adopting and changing the results --------------------------------------------------------

void ScanLifecycle::publishCandidates(std::vector<ScanCandidate> candidates) {
    // Only the list changes; id, status and completion time stay, so the results do not look
    // freshly scanned after a pruning.
    m_volume.session().snapshot.modify([&](ScanSnapshot& results) { results.candidates = std::move(candidates); });
}

void ScanLifecycle::saveSnapshotQuietly(const ScanSnapshot& snapshot) {
    const std::string volumeID = snapshot.volumeID.value_or(m_volume.scanVolumeID());
    // The job owns copies, as it runs after this call has returned. The future is shared so the
    // waiting task below can hold it, and wait() does not rethrow what the job may have thrown.
    std::shared_future<void> saved =
        m_env.storeWrites
            ->submit([store = m_env.snapshotStore, snapshot, volumeID] {
                try {
                    store->save(snapshot, volumeID);
                } catch (const std::system_error&) {
                    // The published results keep the change; the next save writes it.
                }
            })
            .share();
    // The task only waits, so that the model's group sees the save.
    m_steps.launch([saved](std::stop_token) { saved.wait(); });
}

void ScanLifecycle::adoptResults(ScanSnapshot results) {
    // No earlier choices belong to a loaded scan, so the default selection applies. It is worked
    // out before `results` is moved away.
    const auto defaults = ScanSelectionPolicy::defaultSelection(results.candidates, m_settings.keptPaths(),
                                                                m_settings.excludedSinceScanTest(), m_env.now());
    std::set<Uuid> ids;
    for (const ScanCandidate& c : defaults) ids.insert(c.id);
    publishResults(std::move(results));
    m_selected.replace(std::move(ids));
}

void ScanLifecycle::loadStoredSnapshot(const StorageVolume& volume) {
    // Not stored and never cancelled: the re-test before adopting is what
    // keeps a late result off another volume.
    m_steps.run([store = m_env.snapshotStore, volume] { return store->load(volume.id, volume.isStartup); },
                [this, volume](std::optional<ScanSnapshot> loaded) {
                    const StorageVolume& selected = m_volume.selectedVolume().value();
                    // The mount path counts as well as the id: the same volume mounted elsewhere
                    // since the load began does not get these results, whose paths may no longer
                    // hold.
                    if (selected.id != volume.id || selected.mountPath != volume.mountPath || !selected.isConnected)
                        return;
                    if (!loaded || !m_volume.snapshotBelongsToSelectedVolume(*loaded)) return;
                    // One candidate without a file system identity rejects the whole saved scan,
                    // and the session stays as it was.
                    for (const ScanCandidate& c : loaded->candidates)
                        if (!c.fileSystemIdentity) return;
                    adoptResults(std::move(*loaded));
                    m_receipts.selectNewestReceiptOfVolume();
                    m_navigation.setNotice("Loaded the saved scan for " + volume.name +
                                           ". Scan again before approving stale results.");
                });
}

// --- Freshness ---------------------------------------------------------------------------------

bool ScanLifecycle::hasUsableResults() const {
    // A stopped scan counts, because the categories it completed remain available.
    const ScanStatus status = snapshot()->status;
    return status == ScanStatus::ready || status == ScanStatus::partial || status == ScanStatus::cancelled;
}

// Tells whether the results already lack everything the receipt moved. If it moved /a and /b and
// /b is still listed, the answer is no. A later restore or permanent removal changed the disk
// again, so the list proves nothing then.
bool ScanLifecycle::resultsAlreadyReflect(const ScanSnapshot& snapshot, const CleanupRecord& record) {
    if (record.restoredAt || record.permanentlyRemovedAt) return false;
    // A failure leaves it open what is still on the disk, and with no recovery items the loop
    // below would find nothing listed and wrongly answer yes.
    if (!record.failures.empty() || record.recoveryItems.empty()) return false;
    std::set<std::string_view> listed;
    for (const ScanCandidate& c : snapshot.candidates) listed.insert(c.path);
    for (const RecoveryItem& item : record.recoveryItems)
        if (listed.contains(item.originalPath)) return false;
    return true;
}

bool ScanLifecycle::cleanupResultsNeedRefresh() const {
    const ScanSnapshot& results = snapshot().value();
    const Date completed = results.completedAt;
    if (results.status != ScanStatus::neverScanned && m_env.now().timeIntervalSince(completed) > kResultsLifetime)
        return true;
    const std::optional<Date>& trashChanged = m_settings.preferences().lastTrashChangeAt;
    if (trashChanged && *trashChanged > completed) return true;
    for (const CleanupRecord* record : m_receipts.selectedVolumeReceipts()) {
        // For a scan at 10:00 and a cleanup at 10:05 whose items were pruned, the receipt is newer
        // but already reflected, so no refresh is needed. Once it is restored at 10:20,
        // resultsAlreadyReflect says no and a refresh is due.
        const bool newer = record->completedAt > completed || (record->restoredAt && *record->restoredAt > completed) ||
                           (record->permanentlyRemovedAt && *record->permanentlyRemovedAt > completed);
        if (newer && !resultsAlreadyReflect(results, *record)) return true;
    }
    return false;
}

bool ScanLifecycle::needsCleanupResultsRefresh() const {
    const AppSection section = m_navigation.section().value();
    const VolumeSessionSlot& session = m_volume.session();
    // Beyond stale results this asks for a moment when a scan disturbs nothing: no plan open, no
    // cleanup result on show, no other work. The last test allows one automatic refresh per
    // snapshot, so a scan that fails to start is not tried over and over.
    return (section == AppSection::clean || section == AppSection::overview) && hasUsableResults() &&
           cleanupResultsNeedRefresh() && m_volume.selectedVolume()->isConnected && !m_activity.isScanning().value() &&
           m_activity.cleanupIsIdle() && !m_activity.maintainIsWorking().value() &&
           !m_navigation.showOnboarding().value() && !session.activePlan.value() && !session.latestCleanup.value() &&
           session->lastCleanupRefreshSnapshotID != session.snapshot->id;
}

void ScanLifecycle::refreshCleanupResultsIfNeeded() {
    if (!needsCleanupResultsRefresh()) return;
    // Noted before the volume check, which can replace the results; a changed id means the
    // decision above was made about results that are gone.
    const Uuid noted = snapshot()->id;
    if (!m_volume.validateSelectedVolumeForRead()) return;
    if (snapshot()->id != noted) return;  // the check replaced the results
    // Marked before the scan starts, so a refused start still counts.
    m_volume.session()->lastCleanupRefreshSnapshotID = noted;
    // The selection is carried over. As the scan may leave the current page, a refresh that starts
    // on the overview moves the person to the Clean page.
    beginScan(ScanPurpose::manual(), true, false);
}

std::string ScanLifecycle::lastScanLabel() const {
    // Tested first, because without a scan the completion time describes nothing that could be
    // shown.
    if (snapshot()->status == ScanStatus::neverScanned) return "Not scanned yet";
    return "Scanned " + relativeTessikDate(snapshot()->completedAt, m_env.now());
}

}  // namespace dravik
