// Scans of the selected volume: starting one, publishing its progress,
// adopting its result, saving and recording it, and handing it on to
// Maintain Mode.
//
// The scan runs in the model's scan slot on a thread of its own (the
// scanner blocks it); everything else here runs on the main thread, where
// each step that comes back from another thread first compares the
// generation it captured with the model's.

#include <future>
#include <string_view>
#include <system_error>

#include "core/TessikError.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

// Both the label and the value are compared as exact text, so rewording this evidence where it is
// written would make beginScan stop carrying map picks over to the next scan.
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
    // The views point into the strings of result.candidates. That holds because the result is
    // const here and the caller appends the returned candidates after this function is done.
    std::set<std::string_view> listed;
    for (const ScanCandidate& c : result.candidates) listed.insert(c.path);
    std::vector<ScanCandidate> back;
    for (const std::string& path : picked) {
        // The scan found this path by itself; adding it again would give one path two rows.
        if (listed.contains(path)) continue;
        try {
            // The try stands inside the loop, so a pick that fails costs its own row and the later
            // picks are still measured.
            back.push_back(scanner.pickedCandidate(path));
        } catch (const TessikError&) {
            continue;  // no longer a place large files may be picked from
        } catch (const std::system_error&) {
            continue;  // gone or unreadable now
        }
    }
    return back;
}

std::string announcement(const ScanProgressState& progress) {
    return "Scanning " + std::string(displayTitle(progress.category)) + ". " +
           std::to_string(progress.completedCategories) + " of " + std::to_string(progress.totalCategories) +
           " categories complete.";
}

}  // namespace

// Clears what the last scan or cleanup left behind on the main thread, then starts a task that
// reads its settings, scans and posts the result to scanTaskEnded. The choices to be preserved are
// collected before the reset below, which empties the selection they are read from.
void TessikModel::beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage) {
    if (m_isScanning.value()) return;
    if (m_cleanupActivity.value() != CleanupActivity::idle) return;
    if (!m_services.scanner) {
        m_errorMessage.set("Reconnect " + m_selectedVolume->name + " before scanning it.");
        return;
    }
    m_scanTask.cancel();

    std::vector<std::string> picked;
    if (preservingSelection) {
        ScanSelectionPolicy::PriorSelections prior;
        const std::set<Uuid>& selected = m_selectedCandidateIDs.value();
        for (const ScanCandidate& c : m_snapshot->candidates) {
            const bool isSelected = selected.contains(c.id);
            // Deselected candidates are stored as well, with false, so that resolving can tell an
            // item the person left out from one that was not listed before. The key comes from
            // ScanSelectionKey and not from the candidate's ID, which is what the overrides use.
            prior.insert_or_assign(ScanSelectionKey::of(c), isSelected);  // the later of two equal keys stands
            if (isSelected && isPickedOnMap(c)) picked.push_back(c.path);
        }
        m_scanPriorSelections = std::move(prior);
    } else {
        // Absent, not merely empty: scanTaskEnded tests for its presence to decide whether a
        // selection has to be rebuilt.
        m_scanPriorSelections.reset();
    }
    m_isRefreshingCleanupResults.set(preservingSelection);
    // Travels with the progress reports and the result. If the model's number has moved on by the
    // time they arrive, receive and scanTaskEnded drop them.
    const std::uint64_t generation = m_storageServiceGeneration;
    m_scanPurpose = purpose;
    if (purpose.isMaintain()) {
        m_maintainIsWorking.set(true);
        m_maintainReviewDeferralCount = 0;
    } else {
        m_maintainIsWorking.set(false);
    }

    m_latestCleanup.set(std::nullopt);
    setActivePlan(std::nullopt);
    m_trashEmptyingResult.set(std::nullopt);
    m_inspectedCandidateID.set(std::nullopt);
    // From here displayed() takes its list from the progress report, which is cleared next, so the
    // list is empty until the first report arrives.
    m_isScanning.set(true);
    m_scanProgress.set(std::nullopt);
    m_lastAnnouncedScanCategory.reset();
    m_selectedCandidateIDs.set({});
    // Overrides are choices made during one scan, so those of an earlier scan must not reach this
    // one.
    m_scanSelectionOverrides.clear();

    // A make-room scan opens its page even when stayOnCurrentPage is set. The Maintain kinds leave
    // the person on the page they are on.
    if (purpose.kind == ScanPurpose::Kind::manual && !stayOnCurrentPage)
        m_section.set(AppSection::clean);
    else if (purpose.kind == ScanPurpose::Kind::makeRoom)
        m_section.set(AppSection::makeRoom);

    // Paths the person chose to keep are handed to the scanner together with the excluded ones.
    // The list is fixed at this point; a path kept later in the scan is dealt with by
    // resolvedSelection.
    std::vector<std::string> exclusions = m_storedPreferences.excludedPaths;
    exclusions.insert(exclusions.end(), m_storedPreferences.keptCandidatePaths.begin(),
                      m_storedPreferences.keptCandidatePaths.end());

    m_scanTask = m_tasks.start([weak = weak_from_this(), executor = m_mainExecutor, scanner = m_services.scanner,
                                exclusions = std::move(exclusions), picked = std::move(picked), purpose,
                                generation](std::stop_token stop) {
        // The other settings are read on the main thread as the scan starts.
        auto reading = std::make_shared<std::promise<std::optional<FileSystemScanner::Settings>>>();
        std::future<std::optional<FileSystemScanner::Settings>> settings = reading->get_future();
        executor->post([weak, reading, purpose, exclusions] {
            auto model = weak.lock();
            // An empty optional tells the waiting scan thread that the model no longer exists, and
            // the task then ends without scanning.
            reading->set_value(model ? std::optional(model->scanSettingsAtStart(purpose, exclusions)) : std::nullopt);
        });
        std::optional<FileSystemScanner::Settings> read;
        try {
            read = settings.get();
        } catch (const std::future_error&) {
            return;  // the main thread dropped the job: the application is going away
        }
        if (!read) return;  // the model is gone

        // The report is copied into a job for the main thread, because the observable state that
        // receive changes belongs there.
        auto progress = [weak, executor, generation](const ScanProgressState& report) {
            executor->post([weak, report, generation] {
                if (auto model = weak.lock()) model->receive(report, generation);
            });
        };
        ScanSnapshot result = scanner->scan(*read, progress, stop);
        // A stop request and the result's status are separate facts: a stop that comes as the scan
        // is ending can leave a status other than cancelled. Both are therefore needed to choose
        // the path below.
        const bool cancelled = stop.stop_requested();
        // The same test as in scanTaskEnded, which throws such a result away, so measuring the
        // picks again would be wasted work. Keep the two conditions in step.
        const bool takesStoppedPath = cancelled && result.status != ScanStatus::cancelled && purpose.isMaintain();
        // Done on this thread because it goes back to the disk, and before the post, so that
        // finishScan adopts, selects and saves the picks as part of the result.
        if (!takesStoppedPath && !picked.empty()) {
            std::vector<ScanCandidate> back = remeasuredPicks(*scanner, picked, result);
            result.candidates.insert(result.candidates.end(), std::make_move_iterator(back.begin()),
                                     std::make_move_iterator(back.end()));
        }
        executor->post([weak, result = std::move(result), cancelled, generation]() mutable {
            if (auto model = weak.lock()) model->scanTaskEnded(std::move(result), cancelled, generation);
        });
    });
}

// Called through the job that beginScan's task posts, so the preferences are read on the main
// thread. The exclusions come in as an argument because beginScan has already gathered them.
FileSystemScanner::Settings TessikModel::scanSettingsAtStart(const ScanPurpose& purpose,
                                                             std::vector<std::string> exclusions) const {
    const AppPreferences& p = m_storedPreferences;
    FileSystemScanner::Settings s;
    s.exclusions = std::move(exclusions);
    s.excludedCategories = p.excludedCategories;
    s.excludedFileExtensions = {p.excludedFileExtensions.begin(), p.excludedFileExtensions.end()};
    s.excludedApplicationIDs = {p.excludedApplicationIDs.begin(), p.excludedApplicationIDs.end()};
    const bool makeRoom = purpose.kind == ScanPurpose::Kind::makeRoom;
    // Making room looks into personal folders whatever the preference says, while the Trash below
    // follows its preference for every kind of scan.
    s.includePersonalFolders = makeRoom || p.personalFolderReviewEnabled;
    s.includeTrash = p.trashReviewEnabled;
    s.profile = makeRoom ? FileSystemScanProfile::makeRoomAggressive : FileSystemScanProfile::standard;
    return s;
}

// Asks for a stop and changes no scan state: m_isScanning stays true until the task's result comes
// back through scanTaskEnded.
void TessikModel::stopScan() {
    m_scanTask.cancel();
    m_notice.set("Stopping after the current item. Completed categories will remain available.");
}

// Works the selection out afresh from the given candidates, for progress reports and finished
// results alike. It reads the overrides and the prior selections, so callers must clear those
// after the call and not before.
std::set<Uuid> TessikModel::resolvedSelection(const std::vector<ScanCandidate>& candidates) const {
    return ScanSelectionPolicy::resolve(candidates, keptPaths(), excludedSinceScanTest(), m_scanSelectionOverrides,
                                        m_scanPriorSelections, now());
}

void TessikModel::receive(const ScanProgressState& progress, std::uint64_t serviceGeneration) {
    if (serviceGeneration != m_storageServiceGeneration) return;
    m_scanProgress.set(progress);
    // This replaces the whole set, so a tick changed during the scan lasts because it was also
    // written to m_scanSelectionOverrides.
    m_selectedCandidateIDs.set(resolvedSelection(progress.candidates));
    // Spoken once per change of category. Three reports from one category followed by one from the
    // next give two announcements.
    if (m_lastAnnouncedScanCategory != progress.category) {
        m_lastAnnouncedScanCategory = progress.category;
        m_announcer->announce(announcement(progress), AnnouncementPriority::medium);
    }
}

void TessikModel::scanTaskEnded(ScanSnapshot result, bool cancelled, std::uint64_t serviceGeneration) {
    if (serviceGeneration != m_storageServiceGeneration) return;  // the volume changed meanwhile
    // A stopped Maintain scan whose status is not cancelled is discarded, and the old snapshot
    // stays. For example, a stop with status partial ends here for a Maintain scan, but goes on to
    // finishScan and is adopted for a manual one.
    if (cancelled && result.status != ScanStatus::cancelled && m_scanPurpose.isMaintain()) {
        // Copied because the member goes back to manual below, before the hook is told which scan
        // stopped.
        const ScanPurpose purpose = m_scanPurpose;
        m_isScanning.set(false);
        m_isRefreshingCleanupResults.set(false);
        m_maintainIsWorking.set(false);
        m_scanProgress.set(std::nullopt);
        m_lastAnnouncedScanCategory.reset();
        m_scanSelectionOverrides.clear();
        // The old snapshot is on show again, but its selection was emptied when the scan began. It
        // is rebuilt from the prior choices, which must happen before they are dropped on the next
        // line.
        if (m_scanPriorSelections) m_selectedCandidateIDs.set(resolvedSelection(m_snapshot->candidates));
        m_scanPriorSelections.reset();
        m_scanPurpose = ScanPurpose::manual();
        if (!m_isQuitting && m_maintainHooks) m_maintainHooks->maintainScanStopped(purpose);
        return;
    }
    finishScan(std::move(result), serviceGeneration);
}

void TessikModel::finishScan(ScanSnapshot result, std::uint64_t serviceGeneration) {
    if (serviceGeneration != m_storageServiceGeneration) return;
    // The copy is passed through all the later steps. Once m_isScanning is false a new scan may
    // begin and set m_scanPurpose while this result is still being saved.
    const ScanPurpose purpose = m_scanPurpose;
    m_scanPurpose = ScanPurpose::manual();

    // Leaving before m_snapshot is set and the save is queued is what preserves the previous
    // result, both in memory and in the store.
    if (!m_selectedVolume->isConnected || !snapshotBelongsToSelectedVolume(result)) {
        m_isScanning.set(false);
        m_isRefreshingCleanupResults.set(false);
        m_scanPriorSelections.reset();
        m_scanProgress.set(std::nullopt);
        m_maintainIsWorking.set(false);
        m_notice.set(
            "The scan stopped because the selected volume disconnected or changed. Its previous saved result was "
            "preserved.");
        return;
    }

    // The ID has to be read before the result is moved into m_snapshot. A cancelled or failed
    // make-room scan leaves the marker as it was.
    if (purpose.kind == ScanPurpose::Kind::makeRoom &&
        (result.status == ScanStatus::ready || result.status == ScanStatus::partial))
        m_aggressiveMakeRoomSnapshotID.set(result.id);

    m_snapshot.set(std::move(result));
    m_isScanning.set(false);
    m_isRefreshingCleanupResults.set(false);
    m_scanProgress.set(std::nullopt);
    m_lastAnnouncedScanCategory.reset();
    // Resolved against the snapshot just adopted, and before the overrides and prior selections it
    // depends on are cleared.
    m_selectedCandidateIDs.set(resolvedSelection(m_snapshot->candidates));
    m_scanSelectionOverrides.clear();
    m_scanPriorSelections.reset();

    // Saved on the store's queue; the rest goes on on the main thread.
    const ScanSnapshot& adopted = m_snapshot.value();
    // The result's own volume ID comes first; m_scanVolumeID stands in when the result carries
    // none.
    const std::string volumeID = adopted.volumeID.value_or(m_scanVolumeID);
    m_tasks.launch([weak = weak_from_this(), executor = m_mainExecutor, store = m_snapshotStore,
                    queue = m_snapshotQueue, result = adopted, volumeID, purpose](std::stop_token) mutable {
        // The job borrows the task's own copies by reference, so the task must wait on the future
        // before it leaves this scope or moves the result on.
        std::future<void> saving = queue->submit([&store, &result, &volumeID] { store->save(result, volumeID); });
        bool saved = true;
        try {
            saving.get();
        } catch (const std::exception&) {
            saved = false;  // any failure to write it leaves the old file; the person is told below
        }
        executor->post([weak, purpose, result = std::move(result), saved] {
            if (auto model = weak.lock()) model->finishScanAfterSave(purpose, result, saved);
        });
    });
}

void TessikModel::finishScanAfterSave(const ScanPurpose& purpose, const ScanSnapshot& result, bool saved) {
    if (!saved) m_notice.set("The scan finished, but its local cache could not be saved.");
    // Maintain scans skip these status notices and go straight on to the checkpoint.
    if (!purpose.isMaintain()) {
        switch (result.status) {
        case ScanStatus::cancelled:
            m_notice.set("Scan stopped. Completed categories remain available.");
            break;
        case ScanStatus::partial:
            m_notice.set("Scan complete with limited access. Available findings are still usable.");
            break;
        case ScanStatus::ready:
            m_notice.set(result.candidates.empty() ? "Scan complete. Nothing urgent was found."
                                                   : "Scan complete. Review the findings before anything changes.");
            break;
        // Listed by name without a default, so that a compiler with switch warnings on points here
        // when a status is added.
        case ScanStatus::neverScanned:
        case ScanStatus::scanning:
        case ScanStatus::failed:
            break;
        }
    }
    recordScanCheckpoint(purpose, result);
}

void TessikModel::recordScanCheckpoint(const ScanPurpose& purpose, const ScanSnapshot& result) {
    // With no checkpoint to record, or no store to hold it, the chain still has to reach
    // finishScanAfterStory, or Maintain Mode would not hear of the result.
    std::optional<StorageStoryCheckpoint> checkpoint = StorageStoryCheckpoint::cleanupScan(result, m_scanVolumeID);
    if (!checkpoint || !m_storageStoryStore) {
        finishScanAfterStory(purpose, result);
        return;
    }
    // Recorded on the store's queue, in the order issued; the rest goes on on the main thread.
    m_storyQueue->post([weak = weak_from_this(), executor = m_mainExecutor, store = m_storageStoryStore,
                        checkpoint = std::move(*checkpoint), purpose, result] {
        // The two optionals carry three outcomes: a list when recording worked, a text when the
        // store explained its failure, and neither for another exception. scanCheckpointRecorded
        // tells them apart.
        std::optional<std::vector<StorageStoryCheckpoint>> stored;
        std::optional<std::string> storeError;
        try {
            stored = store->record(checkpoint);
        } catch (const StorageStoryStoreError& error) {
            storeError = error.errorDescription();
        } catch (const std::exception&) {
            // Any other failure to write the list: told below without the store's text.
        }
        executor->post([weak, purpose, result, stored = std::move(stored), storeError = std::move(storeError)] {
            if (auto model = weak.lock()) model->scanCheckpointRecorded(purpose, result, stored, storeError);
        });
    });
}

void TessikModel::scanCheckpointRecorded(const ScanPurpose& purpose, const ScanSnapshot& result,
                                         std::optional<std::vector<StorageStoryCheckpoint>> stored,
                                         std::optional<std::string> storeError) {
    // The list returned by the store replaces the one in memory, and a success also clears an
    // earlier error. A failure in a Maintain scan is passed over without a notice.
    if (stored) {
        m_storageStory.set(std::move(*stored));
        m_storageStoryLoadError.set(std::nullopt);
    } else if (!purpose.isMaintain()) {
        // Without a text from the store, the error already shown stays as it is.
        if (storeError) m_storageStoryLoadError.set(std::move(storeError));
        m_notice.set("The scan finished, but its private Storage Story checkpoint could not be saved.");
    }
    finishScanAfterStory(purpose, result);
}

// Last fork of the chain. Maintain results go to the hooks with a continuation, so a requested
// floor review waits until the hooks call it; other results go on to that review at once.
void TessikModel::finishScanAfterStory(const ScanPurpose& purpose, const ScanSnapshot& result) {
    // Maintain Mode calls back on the main thread; the model goes on from a fresh turn.
    auto next = [weak = weak_from_this(), executor = m_mainExecutor] {
        executor->post([weak] {
            if (auto model = weak.lock()) model->finishScanWithFloorReview();
        });
    };
    if (m_maintainHooks && purpose.kind == ScanPurpose::Kind::maintainEvaluation) {
        m_maintainHooks->finishMaintainEvaluation(result, std::move(next));
        return;
    }
    // An execution scan without a proposal ID has nothing to report against and falls through to
    // the floor review.
    if (m_maintainHooks && purpose.kind == ScanPurpose::Kind::maintainExecution && purpose.proposalID) {
        m_maintainHooks->finishMaintainExecution(result, *purpose.proposalID, std::move(next));
        return;
    }
    finishScanWithFloorReview();
}

void TessikModel::finishScanWithFloorReview() {
    if (!m_floorReviewAfterScan) return;
    const Date askedAt = *m_floorReviewAfterScan;
    // Cleared before the age check, so a request is used up by the first scan that gets here, even
    // when it turns out to be too old. An age of exactly kFloorReviewWait already counts as too
    // old.
    m_floorReviewAfterScan.reset();
    if (now().timeIntervalSince(askedAt) < kFloorReviewWait && m_maintainHooks) m_maintainHooks->openFloorReview();
}

}  // namespace dravik
