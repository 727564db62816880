#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/FileSystemCleanupExecutor.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/RestoreProgress.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "cleanup/SnapshotStore.h"
#include "cleanup/StorageVolume.h"
#include "cleanup/TrashEmptying.h"
#include "cleanup/TrashEmptyingResult.h"
#include "core/AppPreferences.h"
#include "core/AppSection.h"
#include "core/CleanupPlan.h"
#include "core/CleanupPlanner.h"
#include "core/CleanupRecord.h"
#include "core/FileSystemScanner.h"
#include "core/MaintainModePreferences.h"
#include "core/Observable.h"
#include "core/PreferencesStore.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/DiskMapSession.h"
#include "diskmap/TrashedItem.h"
#include "health/DriveHealthMonitor.h"
#include "health/SpeedTestModel.h"
#include "maintain/FreeSpaceFloorNotice.h"
#include "maintain/FreeSpaceFloorReview.h"
#include "maintain/MaintainNotificationServicing.h"
#include "model/CleanupActivity.h"
#include "model/MakeRoomDraft.h"
#include "model/MakeRoomPolicy.h"
#include "model/NeighbourPorts.h"
#include "model/ScanPurpose.h"
#include "model/ScanSelectionPolicy.h"
#include "platform/AccessibilityAnnouncing.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"
#include "platform/SerialExecutor.h"
#include "platform/Uuid.h"
#include "platform/Workspace.h"
#include "settings/SettingsPane.h"
#include "storage/CapacityHistoryStore.h"
#include "storage/CapacitySample.h"
#include "storage/DiskRunway.h"
#include "storage/IdleStoryMapScheduler.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/HistorySurface.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryStore.h"

namespace dravik {

// The one central model of the application: the state every screen reads,
// and the operations that turn a person's actions into scans, plans,
// cleanups and restores on the selected volume.
//
// Threads and ownership:
// - The model lives on the main thread. Every public member is called
//   there; published fields change and notify there only. It takes no lock
//   of its own but the one guarding the copy of the last Trash change that
//   the map session reads from its scan thread.
// - Long work runs as background tasks (platform/BackgroundTask.h), each
//   kind in one slot (scan, cleanup, Trash, Maintain, capacity sampling,
//   floor monitoring): new work of a kind cancels or refuses the task in
//   its slot. A task holds the model weakly and its services strongly, and
//   hands results back through the main executor, where they are compared
//   with the generation captured at the start before they are published.
//   The main thread never waits for a task.
// - Short follow-up work (loading a saved scan after a volume change,
//   writing capacity readings) runs unstored and re-checks what it started
//   from before it publishes.
// - Releasing the model cancels the scan, cleanup, Maintain, sampling and
//   floor tasks, in that order; an Empty Trash runs on to its end. Its
//   observations end and the callbacks it handed out become no-ops.
class TessikModel : public std::enable_shared_from_this<TessikModel> {
public:
    // The scanner, cleanup executor and planner of one volume, shared with
    // the tasks that use them.
    struct VolumeServices {
        std::shared_ptr<FileSystemScanner> scanner;
        std::shared_ptr<FileSystemCleanupExecutor> executor;
        std::shared_ptr<CleanupPlanner> planner;
        // Lists the old build copies of a plan before its review; not owned.
        const CargoBuildFolderAnalyzing* buildFolders = nullptr;
    };
    // Builds the services of a volume for the standardised home folder of
    // the startup volume. Does no file-system work.
    using MakeServices = std::function<VolumeServices(const StorageVolume& volume, const std::string& startupHome)>;

    // What the model is made with; every pointer is required.
    struct Dependencies {
        std::string homeURL;
        std::shared_ptr<PreferencesStore> preferencesStore;
        std::shared_ptr<SnapshotStore> snapshotStore;
        std::shared_ptr<HistoryStore> historyStore;
        // Built on the application-support folder with a 90-day retention when null.
        std::shared_ptr<CapacityHistoryStore> capacityHistoryStore;
        std::shared_ptr<DiskMapSession> diskMapSession;
        // The mounted volumes; the volume catalogue's list when empty.
        std::function<std::vector<StorageVolume>()> volumeProvider;
        std::shared_ptr<MaintainNotificationServicing> maintainNotifications;
        std::shared_ptr<TrashEmptying> trashService;
        std::shared_ptr<CompressionStatus> compression;
        std::shared_ptr<DiskChangeReporting> containerStorage;
        std::shared_ptr<DiskChangeReporting> virtualMachines;
        std::shared_ptr<SpeedTestModel> speedTest;
        std::shared_ptr<PartitioningStatus> partitioning;
        // The model's one drive-health monitor (standardDriveHealthMonitor in the application).
        std::shared_ptr<DriveHealthMonitor> driveHealth;
        bool loadInitialState = true;

        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<AccessibilityAnnouncing> announcer;
        // The identity of the volume holding a path; the catalogue's rule when empty.
        std::function<std::string(const std::string& path)> volumeIdentity;
        // The capacity of the file system holding a path; read from it when empty.
        std::function<StorageSnapshot(const std::string& path)> storageAt;
        // Whether a file or folder exists at a path (links not followed); lstat when empty.
        std::function<bool(const std::string& path)> exists;
        MakeServices makeServices;
        // The Storage Story's checkpoints; a finished scan records nothing there when null.
        std::shared_ptr<StorageStoryStore> storageStoryStore;
        // Opens addresses and shows items in the file manager; the system's when null.
        std::shared_ptr<Workspace> workspace;
        // Where the privacy notice shipped with the program lies; nothing when
        // it is missing. "share/dravik/Privacy.md" of the program's prefix when empty.
        std::function<std::optional<std::string>()> privacyNotice;
        // Wakes hourly and asks for a Story map when the computer is idle;
        // built on the model's clock and the system's idle readings when null.
        std::shared_ptr<IdleStoryMapScheduler> idleStoryMaps;
        // How start-up recovery looks at the Trash; the live file system when empty.
        std::optional<TrashReceiptReconciliation::Probe> trashProbe;
    };

    // The services the running system uses: the real scanner, executor and
    // planner over `scanServices` (whose clock and pool must outlive them).
    static MakeServices standardServices(ScanServices scanServices);
    // The drive-health monitor of the application: its history in
    // `supportFolder`, its alerts through `center`, every physical drive read
    // and named as the disk layouts name them.
    static std::shared_ptr<DriveHealthMonitor> standardDriveHealthMonitor(const std::string& supportFolder,
                                                                         std::shared_ptr<NotificationCenter> center,
                                                                         std::shared_ptr<MainExecutor> executor,
                                                                         std::shared_ptr<Clock> clock);

    // Builds the model (throws std::invalid_argument when a dependency is
    // missing) and, when asked, posts the load of the stored state, which
    // runs on the main thread after create() has returned.
    static std::shared_ptr<TessikModel> create(Dependencies dependencies);
    ~TessikModel();
    TessikModel(const TessikModel&) = delete;
    TessikModel& operator=(const TessikModel&) = delete;

    // --- Published state ---------------------------------------------------
    // Sent after every change of the settings and of a child model the
    // screens derive from (savings, speed test, partitioning).
    const Observable<std::uint64_t>& changes() const { return m_changes; }

    const Observable<AppSection>& section() const { return m_section; }
    const Observable<SettingsPane>& settingsPane() const { return m_settingsPane; }
    const Observable<bool>& showOnboarding() const { return m_showOnboarding; }
    const Observable<HistorySurface>& historySurface() const { return m_historySurface; }
    const Observable<std::optional<std::string>>& exploreFocusPath() const { return m_exploreFocusPath; }
    const Observable<std::optional<Uuid>>& inspectedCandidateID() const { return m_inspectedCandidateID; }

    const Observable<std::vector<StorageVolume>>& availableVolumes() const { return m_availableVolumes; }
    const Observable<StorageVolume>& selectedVolume() const { return m_selectedVolume; }

    const Observable<ScanSnapshot>& snapshot() const { return m_snapshot; }
    const Observable<std::optional<ScanProgressState>>& scanProgress() const { return m_scanProgress; }
    const Observable<bool>& isScanning() const { return m_isScanning; }
    const Observable<bool>& isRefreshingCleanupResults() const { return m_isRefreshingCleanupResults; }
    const Observable<std::optional<Uuid>>& aggressiveMakeRoomSnapshotID() const {
        return m_aggressiveMakeRoomSnapshotID;
    }
    const Observable<std::optional<std::int64_t>>& requestedMakeRoomTargetBytes() const {
        return m_requestedMakeRoomTargetBytes;
    }

    const Observable<std::set<Uuid>>& selectedCandidateIDs() const { return m_selectedCandidateIDs; }
    const Observable<std::set<Uuid>>& measuringPickIDs() const { return m_measuringPickIDs; }

    const Observable<std::optional<CleanupPlan>>& activePlan() const { return m_activePlan; }
    const Observable<std::optional<CleanupPlan>>& cleanupSheetPlan() const { return m_cleanupSheetPlan; }
    const Observable<std::optional<Uuid>>& scheduledCleanupReviewID() const { return m_scheduledCleanupReviewID; }
    const Observable<std::optional<FreeSpaceFloorReview>>& floorReview() const { return m_floorReview; }

    const Observable<CleanupActivity>& cleanupActivity() const { return m_cleanupActivity; }
    const Observable<std::optional<CleanupProgressState>>& cleanupProgress() const { return m_cleanupProgress; }
    const Observable<std::optional<TrashEmptyingResult>>& trashEmptyingResult() const {
        return m_trashEmptyingResult;
    }
    const Observable<std::optional<CleanupRecord>>& latestCleanup() const { return m_latestCleanup; }

    const Observable<std::vector<CleanupRecord>>& history() const { return m_history; }
    const Observable<std::optional<Uuid>>& selectedHistoryID() const { return m_selectedHistoryID; }

    const Observable<std::vector<CapacitySample>>& capacityHistory() const { return m_capacityHistory; }

    const Observable<bool>& maintainIsWorking() const { return m_maintainIsWorking; }
    const Observable<MaintainNotificationAuthorization>& maintainNotificationAuthorization() const {
        return m_maintainNotificationAuthorization;
    }
    const Observable<std::optional<FreeSpaceFloorNotice>>& floorNotice() const { return m_floorNotice; }

    const Observable<std::optional<std::string>>& notice() const { return m_notice; }
    const Observable<std::optional<std::string>>& errorMessage() const { return m_errorMessage; }

    // --- Presentation state the screens bind to their controls --------------
    void setSection(AppSection section) { m_section.set(section); }
    void setSettingsPane(SettingsPane pane) { m_settingsPane.set(pane); }
    void setHistorySurface(HistorySurface surface) { m_historySurface.set(surface); }
    void setSelectedHistoryID(std::optional<Uuid> id) { m_selectedHistoryID.set(id); }
    void setInspectedCandidateID(std::optional<Uuid> id) { m_inspectedCandidateID.set(id); }
    void setExploreFocusPath(std::optional<std::string> path) { m_exploreFocusPath.set(std::move(path)); }
    // The goal Make Room opens with (the storage pages' hand-off); the Make
    // Room page clears it once taken.
    void setRequestedMakeRoomTargetBytes(std::optional<std::int64_t> bytes) {
        m_requestedMakeRoomTargetBytes.set(bytes);
    }
    // A screen may post its own information text (the scan's stop button does).
    void setNotice(std::optional<std::string> text) { m_notice.set(std::move(text)); }
    // The person answered the failure's alert.
    void clearErrorMessage() { m_errorMessage.set(std::nullopt); }

    // --- Settings -------------------------------------------------------------
    // Reading never touches the store; setting sends the change notification,
    // keeps the value and saves it at once.
    const AppPreferences& preferences() const { return m_storedPreferences; }
    void setPreferences(AppPreferences preferences);
    // Every settings writer: change a copy, notify, keep it and save it.
    void editPreferences(const std::function<void(AppPreferences&)>& change);

    // --- Children and services ------------------------------------------------
    MakeRoomDraft& makeRoomDraft() { return m_makeRoomDraft; }
    const MakeRoomDraft& makeRoomDraft() const { return m_makeRoomDraft; }
    DiskMapSession& diskMapSession() const { return *m_diskMapSession; }
    const std::string& startupHomeURL() const { return m_startupHomeURL; }
    const std::string& scanVolumeID() const { return m_scanVolumeID; }
    const std::shared_ptr<FileSystemScanner>& scanner() const { return m_services.scanner; }
    const std::shared_ptr<FileSystemCleanupExecutor>& executor() const { return m_services.executor; }
    const std::shared_ptr<CleanupPlanner>& planner() const { return m_services.planner; }
    // Set once by the composition root; Maintain Mode's steps do nothing until then.
    void setMaintainModeHooks(std::shared_ptr<MaintainModeHooks> hooks) { m_maintainHooks = std::move(hooks); }
    // Relaunches the application; the application sets it once a window shows.
    void setRelaunchApp(std::function<void()> relaunch) { m_relaunchApp = std::move(relaunch); }
    void relaunchApp() const { m_relaunchApp(); }

    // --- Counters (unsigned, wrapping) ----------------------------------------
    std::uint64_t storageServiceGeneration() const { return m_storageServiceGeneration; }
    std::uint64_t cleanupTaskGeneration() const { return m_cleanupTaskGeneration; }
    std::uint64_t historyVersion() const { return m_historyVersion; }
    std::uint64_t capacityRecordGeneration() const { return m_capacityRecordGeneration; }
    std::uint64_t maintainAuthorizationGeneration() const { return m_maintainAuthorizationGeneration; }

    // The one writer of each: the plan's observer rule, and the version count.
    void setActivePlan(std::optional<CleanupPlan> plan);
    void setHistory(std::vector<CleanupRecord> history);
    template <class F>
    void modifyHistory(F&& change) {
        ++m_historyVersion;
        m_history.modify(std::forward<F>(change));
    }

    // --- Volumes ----------------------------------------------------------------
    void refreshVolumes();
    void selectVolume(const std::string& id);
    void selectStartupVolume();
    bool canChangeVolume() const;
    bool validateSelectedVolumeForRead();
    bool validateSelectedVolumeForWrite();
    bool snapshotBelongsToSelectedVolume(const ScanSnapshot& snapshot) const;
    std::optional<StorageVolume> freshlyResolvedVolume(const CleanupRecord& record) const;
    bool isVolumeConnected(const CleanupRecord& record) const;
    std::optional<std::string> volumeID(const std::string& containingPath) const;
    bool recordBelongsToSelectedVolume(const CleanupRecord& record) const;
    std::vector<CleanupRecord> selectedVolumeHistory() const;
    // The same receipts, and the one the receipts page shows, without
    // copying: pointers into `history`, valid until it next changes.
    std::vector<const CleanupRecord*> selectedVolumeReceipts() const;
    const CleanupRecord* selectedHistoryReceipt() const;
    // The empty scan of a volume: never scanned, its storage, no root path on the startup volume.
    static ScanSnapshot emptyScan(const StorageVolume& volume);

    // --- Selection rules the model hands to the policy ----------------------
    ScanSelectionPolicy::ExclusionTest excludedSinceScanTest() const;
    std::set<std::string> keptPaths() const;

    // --- Storage-map hooks -------------------------------------------------------
    // When the volume last changed through receipts or the Trash; none without a date.
    static std::optional<Date> lastDiskChange(const StorageVolume& volume, const std::vector<CleanupRecord>& receipts,
                                              std::optional<Date> lastTrashChangeAt);
    void recordDiskMoves(const std::vector<DiskMapMove>& moves);
    void recordTrashMoves(const std::vector<TrashedItem>& items, CleanupOrigin origin);
    void mapDidReadStorage(const StorageSnapshot& storage);
    // The least free-space difference, the largest total difference and the
    // spacing for a map reading to refresh the volumes.
    static constexpr std::int64_t kMapFreeSpaceStep = 50'000'000;
    static constexpr std::int64_t kMapTotalTolerance = 67'108'864;
    static constexpr double kMapRefreshSpacing = 30;
    static constexpr double kCapacityRetention = 7'776'000;

    // --- Scanning, selection, exclusions, freshness and outside actions --------
    // Starts a scan of the selected volume; refused silently while a scan or
    // a cleanup-type activity runs, with a message when the volume has no scanner.
    void beginScan(ScanPurpose purpose, bool preservingSelection, bool stayOnCurrentPage);
    // Asks the running scan to stop after its current item.
    void stopScan();
    const ScanPurpose& scanPurpose() const { return m_scanPurpose; }
    const Observable<std::vector<StorageStoryCheckpoint>>& storageStory() const { return m_storageStory; }
    const Observable<std::optional<std::string>>& storageStoryLoadError() const { return m_storageStoryLoadError; }
    // The Story store's folder archive; nullptr without a Story store.
    StorageStoryFolderArchive* storyFolderArchive() const {
        return m_storageStoryStore ? &m_storageStoryStore->folderArchive() : nullptr;
    }
    std::optional<Date> floorReviewAfterScan() const { return m_floorReviewAfterScan; }
    void setFloorReviewAfterScan(std::optional<Date> at) { m_floorReviewAfterScan = at; }
    int maintainReviewDeferralCount() const { return m_maintainReviewDeferralCount; }

    // Results a day old (measured from their completion) are stale.
    static constexpr double kResultsLifetime = 86'400;
    // A floor review waits this long for the scan it asked for.
    static constexpr double kFloorReviewWait = 1'800;
    bool hasUsableResults() const;
    bool cleanupResultsNeedRefresh() const;
    bool needsCleanupResultsRefresh() const;
    void refreshCleanupResultsIfNeeded();
    // Whether the scan already shows what the receipt changed.
    static bool resultsAlreadyReflect(const ScanSnapshot& snapshot, const CleanupRecord& record);

    std::vector<ScanCandidate> displayCandidates() const;
    std::vector<ScanCandidate> selectedCandidates() const;
    std::int64_t selectedSize() const;
    bool shouldShowCleanupSelectionBar() const;
    bool shouldShowCleanupBarElsewhere() const;
    bool cleanupListChangedByYou() const;
    // True for a candidate that selecting several at once leaves out.
    ScanSelectionPolicy::ExclusionTest bulkSelectionWithholding() const;
    void toggleSelection(const ScanCandidate& candidate);
    // How many candidates changed state.
    int setSelection(const std::vector<ScanCandidate>& candidates, bool selected);
    void selectEligibleCandidates(const std::vector<ScanCandidate>& candidates);
    void keep(const ScanCandidate& candidate);
    void clearKeepChoices();
    static std::string cleanupNotice(const std::vector<std::string>& names, bool added);

    void addExclusion(const std::string& folderPath);
    void removeExclusion(const std::string& path);
    void setCategoryExcluded(ScanCategory category, bool excluded);
    void addFileExtensionExclusion(const std::string& text);
    void removeFileExtensionExclusion(const std::string& extension);
    void addApplicationExclusion(const std::string& applicationPath);
    void removeApplicationExclusion(const std::string& bundleIdentifier);
    void restoreDefaultExclusions();

    std::optional<CleanupRecord> selectedHistoryRecord() const;
    int recoverableReceiptCount() const;
    std::string lastScanLabel() const;
    bool shouldOfferNotificationSettingsForError() const;
    void reveal(const ScanCandidate& candidate);
    void openTrash();
    void openTrash(const CleanupRecord& record);
    // Brings the file manager forward on the Trash (while it empties), or
    // says that no file manager was found.
    void showTrashInFileManager();
    void openPrivacyNotice();
    static constexpr const char* kFullDiskAccessSettings =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
    static constexpr const char* kFilesAndFoldersSettings =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders";
    static constexpr const char* kNotificationSettings =
        "x-apple.systempreferences:com.apple.Notifications-Settings.extension";
    void openFullDiskAccessSettings();
    void openFilesAndFoldersSettings();
    // Whether the desktop has a notifications panel to open; without one
    // nothing offers to open it.
    bool canOpenNotificationSettings() const;
    void openNotificationSettings();
    void completeOnboardingAndScan();
    void completeOnboardingWithoutScan();
    // --- Plans, the review sheet, picked items and uninstalls ---------------------
    // Plans put under review from the cleanup list, from ids handed over (a
    // separate plan: `done` gets the plan under review, or none, on the main
    // thread) and from a Make Room goal in bytes.
    void prepareCleanupPlan();
    void prepareSeparateCleanupPlan(const std::set<Uuid>& candidateIDs,
                                    std::function<void(std::optional<CleanupPlan>)> done);
    void prepareMakeRoomPlan(const std::set<Uuid>& candidateIDs, std::int64_t targetBytes);
    // The plan the review sheet shows: under review, running, or completed.
    std::optional<CleanupPlan> presentedCleanupSheetPlan() const;
    void closeCleanupSheet();
    void dismissCleanupCompletion();
    bool canExecute(const CleanupPlan& plan) const;
    bool currentSnapshotIncludesAggressiveMakeRoomSearch() const;
    MakeRoomRecommendation makeRoomRecommendation() const;
    bool isInMakeRoomDraft(const ScanCandidate& candidate) const;
    void toggleMakeRoomCandidate(const ScanCandidate& candidate);

    // Adds the selectable candidates to the cleanup list or takes them out;
    // how many changed.
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected);
    // The selectable candidate that stands for exactly this path.
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const;
    bool canPickForCleanup(const std::string& path) const;
    // Selects the path's candidate, or adds it at once with the map's size
    // and measures it on the scanner's queue.
    void pickForCleanup(const std::string& path);
    // The candidate for a path an agent names, measured and added when the
    // scan has none; `done` gets it, or the error, on the main thread.
    using AgentCandidateDone = std::function<void(std::optional<ScanCandidate>, std::exception_ptr)>;
    void agentCandidate(const std::string& path, const std::string& reason, AgentCandidateDone done);

    bool canUninstall(const std::string& path) const;
    // Measures the app and its Library data, adds them to the results and
    // opens a review of origin uninstall.
    void uninstall(const std::string& appPath);
    // The identifier of the app an uninstall plan removes.

    // --- Cleanup runs and receipts -------------------------------------------------
    // Runs `activePlan` on the selected volume when nothing cleanup-like runs;
    // returns at once and publishes every outcome. With `deleteForGoodAfter`
    // the items it moved are deleted for good once its receipt is in.
    void executeActivePlan(bool deleteForGoodAfter);
    // Asks the running cleanup, restore or permanent removal to stop before
    // its next item (an Empty Trash cannot be stopped here).
    void cancelCleanup();
    // Work that still has to finish, across its thread and the main thread;
    // asked on the main thread.
    class PendingWork {
    public:
        explicit PendingWork(std::function<bool()> finished) : m_finished(std::move(finished)) {}
        bool isFinished() const { return m_finished(); }
        // Runs `turnMain` (one turn of the main thread, which finishing needs)
        // until the work has finished or `deadline` passed; true when finished.
        bool waitRunningMain(const std::function<void()>& turnMain,
                             std::chrono::steady_clock::time_point deadline) const;

    private:
        std::function<bool()> m_finished;
    };
    // Called once when the application is about to quit: stops Maintain
    // Mode's work and the cleanup-type task, and returns what the quit should
    // wait on (the cleanup-type task, else a running Empty Trash).
    std::optional<PendingWork> stopCleanupBeforeQuitting();

    // The receipts rules; pure, safe on any thread.
    // `in` with the rows of older receipts of the same volume whose files
    // `by` moved again retired; same order.
    static std::vector<CleanupRecord> retiringItemsMovedAgain(const CleanupRecord& by, std::vector<CleanupRecord> in);
    // The candidates the receipt did not move, in their order (pruned in
    // place: pass the list by move when it is not needed any more).
    static std::vector<ScanCandidate> candidates(std::vector<ScanCandidate> candidates,
                                                 const CleanupRecord& remainingAfter);
    // The selection left after a cleanup: empty unless `keepingList`.
    static std::set<Uuid> selection(const std::set<Uuid>& selected, const CleanupRecord& after,
                                    const std::vector<ScanCandidate>& in, bool keepingList);
    // The receipt row of an item another operation put in the Trash;
    // nothing when it cannot be measured there. Reads the disk.
    static std::optional<RecoveryItem> recoveryItem(const TrashedItem& item);
    // The bundle identifier of the app an uninstall plan removes (its first
    // ".app" item); nothing for other plans. Reads the disk.
    static std::optional<std::string> uninstalledBundleID(const CleanupPlan& plan);

    // --- Restores, deleting for good and emptying the Trash --------------------
    // Puts the receipt's items back from the Trash, or only its row `only`.
    // Ignored while anything cleanup-like or a scan runs, for a receipt with
    // nothing left to restore and for a row it does not hold; a message when
    // its volume is not mounted as recorded. Returns at once; the outcome is
    // published in `notice`, `errorMessage`, `history` and `cleanupActivity`.
    void restore(const CleanupRecord& record, std::optional<Uuid> only = std::nullopt);
    // Deletes the receipt's items that are still in the Trash for good; the
    // same refusals (a running scan does not stop it) and publishing.
    void deleteCleanupForGood(const CleanupRecord& record);
    // Empties the Trash and brings every receipt in line with what went.
    // Ignored while anything cleanup-like, a scan, Maintain Mode or a review
    // runs. Runs to its end once started, even when the model is released.
    void emptyTrash();
    // The receipts with a journalled restore folded into its receipt, dated
    // with the checkpoint's time; pure, safe on any thread.
    static std::vector<CleanupRecord> applyingRestoreProgress(const RestoreProgress& progress,
                                                              std::vector<CleanupRecord> records);
    // The receipts with the rows the resolution found gone dropped; pure,
    // safe on any thread.
    static std::vector<CleanupRecord> applyingTrashCheck(const TrashReceiptReconciliation::Resolution& resolution,
                                                         const std::vector<CleanupRecord>& records, Date date);
    // --- What the main window reads of the page models, and its refreshes -------
    const CompressionStatus& compression() const { return *m_compression; }
    const SpeedTestModel& speedTest() const { return *m_speedTest; }
    // The one speed-test model, shared with the Speed Test page.
    const std::shared_ptr<SpeedTestModel>& speedTestModel() const { return m_speedTest; }
    DriveHealthMonitor& driveHealth() const { return *m_driveHealth; }
    const PartitioningStatus& partitioning() const { return *m_partitioning; }
    // The bytes of the current scan's default selection (kept paths and
    // exclusions applied); 0 when it picks nothing.
    std::int64_t recommendedCleanupBytes() const;
    // That default selection itself, in the scan's order.
    std::vector<ScanCandidate> recommendedCleanupCandidates() const;
    // Asks the notification service for the authorization later on the main
    // thread (holding the model weakly) and publishes it; when it is not
    // authorized while Maintain Mode cleans up automatically, Maintain Mode
    // drops to reminders and says so. Returns at once.
    void refreshMaintainNotificationAuthorization();
    static constexpr const char* kNotificationPermissionLostNotice =
        "Notification permission is no longer available. Maintain Mode is still on, but automatic cleanup and "
        "final removal are off.";
    // --- Stored state, capacity history, Story maps and clearing history ---------
    bool capacityHistoryIsLoaded() const { return m_capacityHistoryIsLoaded; }
    const IdleStoryMapScheduler& idleStoryMaps() const { return *m_idleStoryMaps; }
    // Replaces the capacity-sampling task by one that refreshes the volumes
    // (and so records a reading) every hour of continuous time.
    void startCapacitySampling();
    // Forgets the selected volume's capacity readings.
    void clearCapacityHistory();
    // Derived from the published values on each call.
    int capacityHistoryDayCount() const;
    DiskRunway diskRunway() const;
    std::vector<StorageStoryCheckpoint> storageStoryForSelectedVolume() const;
    StorageStoryAnalysis storageStoryAnalysis() const;
    // Idle Story maps: started once by the application.
    void startIdleStoryMaps();
    bool mapStoryWhileIdleIfDue(Date now);
    void updateStorageStoryMap(DiskScanPace pace);
    void updateStorageStoryMapIfStale(Date now);
    // Turns a finished map of the selected volume into a Story checkpoint.
    void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage);
    // The capacity reading or Story checkpoint of a volume closest to a date,
    // within the window; a sample wins a tie.
    std::optional<StorageSnapshot> storageReading(const std::string& volumeID, Date near) const;
    static constexpr double kCapacitySamplingPeriod = 3'600;
    static constexpr double kStoryReadingWindow = 1'800;
    static constexpr double kCachedMapSpacing = 900;
    // Receipts and the Story of the selected volume.
    void showCleanupHistory(std::optional<Uuid> recordID);
    void clearCleanupHistory();
    void clearStorageStory();
    // The receipts after folding in a journal and a pending Trash check left
    // by a quit or crash, newest first. Looks at the Trash through `probe`
    // only; safe on any thread.
    static std::vector<CleanupRecord> receiptsAfterInterruptedWork(std::vector<CleanupRecord> receipts,
                                                                   const std::optional<CleanupJournal>& journal,
                                                                   const std::optional<PendingTrashCheck>& pendingCheck,
                                                                   const std::vector<StorageVolume>& volumes,
                                                                   const std::string& homeURL,
                                                                   const TrashReceiptReconciliation::Probe& probe);

    // --- Tasks ------------------------------------------------------------------
    // Every task the model started; tests wait on it (never on the main thread).
    const TaskGroup& tasks() const { return m_tasks; }
    bool isQuitting() const { return m_isQuitting; }

    // --- Maintain Mode's schedule and automatic cleanup ----------------------------
    // The person's "check now": a routine check of the startup volume at
    // once, or after the current operation (with a notice); refused with a
    // message on another volume or while Maintain Mode is off.
    void checkMaintainModeNow();
    // The settings actions and the scheduled cleanup's answers; each is
    // Maintain Mode's own (see MaintainEngine) and does nothing before the
    // composition root installed it.
    void setMaintainModeEnabled(bool enabled);
    void setMaintainModeOperation(MaintainModeOperation operation);
    void requestMaintainNotificationPermission();
    void setPermanentRemovalEnabled(bool enabled);
    void setMaintainCadence(MaintainModeCadence cadence);
    void setMaintainCategory(MaintainModeCategory category, bool included);
    void reviewPendingMaintainCleanup();
    void runPendingMaintainCleanupNow();
    void skipPendingMaintainCleanup();
    void invalidatePendingMaintainProposal();
    // The scheduled-cleanup sheet closed: no proposal is under review any more.
    void clearScheduledCleanupReview() { m_scheduledCleanupReviewID.set(std::nullopt); }
    // --- The free-space floor ---------------------------------------------------
    // None turns the floor off.
    void setFreeSpaceFloor(std::optional<MaintainFreeSpaceFloor> floor);
    void reviewFloorCleanup();

private:
    friend class MaintainEngine;  // runs the schedule on the Maintain fields below
    // Why Maintain's automatic cleanup, started under `generation`, must
    // leave `item` where it is; none when it may move.
    std::optional<std::string> maintainRefusal(const CleanupPlanItem& item, std::uint64_t generation) const;
    // Stops Maintain's execution scan and its cleanup task; routine checks go on.
    void cancelMaintainWork();
    // Work started under an older generation moves and removes nothing more.
    void raiseMaintainAuthorizationGeneration();
    // Counts permission reads, so that only the latest one's answer is
    // published; reading the permission changes no authority.
    std::uint64_t m_notificationRefreshGeneration = 0;

private:
    friend class TessikModelTesting;  // tests put the model into states later operations reach

    struct Guarded {
        std::mutex mutex;
        std::optional<Date> lastTrashChangeAt;
    };

    enum class RefreshOutcome { unchanged, refreshed, reconnected, identityChanged, disconnected };
    struct Reconciled {
        RefreshOutcome outcome = RefreshOutcome::unchanged;
        std::string previousMountPath;  // identityChanged
        bool wasConnected = false;      // disconnected
    };

    explicit TessikModel(Dependencies dependencies);
    void wire();
    void sendChange() { m_changes.set(m_changes.value() + 1); }
    void storePreferences(AppPreferences preferences);
    // Runs `job` on the main thread later, if the model still exists then.
    void onMain(std::function<void(TessikModel&)> job);
    void loadStoredState();

    Reconciled reconcileSelectedVolume(const std::vector<StorageVolume>& volumes);
    void transitionToConnectedVolume(const StorageVolume& volume);
    void forceDisconnectSelectedVolume(const std::vector<StorageVolume>& volumes);
    void cancelVolumeBoundWork();
    void invalidateStorageServices();
    void configureStorageServices(const StorageVolume& volume);
    void resetTransientStateForVolumeChange();
    void selectNewestReceiptOfVolume();
    void loadStoredSnapshot(const StorageVolume& volume);
    void adoptStoredSnapshot(const StorageVolume& volume, std::optional<ScanSnapshot> loaded);
    void recordCapacityReadings(Date at);
    void scheduleMaintainModeWakeup();
    void checkFreeSpaceFloor(const std::vector<StorageVolume>& volumes);
    std::function<void()> diskChangeStarting(const std::vector<std::string>& paths);
    // Turns items another operation put in the Trash into a receipt of their volume.
    void recordTrashedItems(const std::vector<TrashedItem>& items, CleanupOrigin origin, const StorageVolume& volume);

    // Cleanup runs and receipts.
    friend class MaintainCleanupAccess;  // Maintain Mode's automatic cleanup runs through these
    using CleanupCheckpoint = std::function<void(const CleanupRecord&)>;
    // The plan was made from the current scan of the connected, writable selected volume.
    bool planStillMatches(const CleanupPlan& plan) const;
    void receive(const CleanupProgressState& progress, std::uint64_t serviceGeneration);
    // Writes each checkpoint as the journal before it returns; called on the run's thread.
    CleanupCheckpoint cleanupJournal();
    // Writes the journal naming the item about to move and waits for it; a
    // failure is thrown, so the item does not move. Called on the run's thread.
    FileSystemCleanupExecutor::WriteAhead cleanupWriteAhead();
    void journalNotSaved(const std::string& description);
    // Publishes and stores the receipt; `then` runs on the main thread once
    // finishing is done, also when the model is gone by then.
    void finishCleanup(CleanupRecord record, bool presentCompletion, std::uint64_t serviceGeneration,
                       std::function<void()> then);
    void finishCurrentCleanup(const CleanupRecord& record, bool presentCompletion);
    void cleanupTaskEnded(std::uint64_t generation);
    // Stores a cleanup-type task; ends in cleanupTaskEnded of its generation.
    void storeCleanupTask(BackgroundTask task);
    void saveReceipt(CleanupRecord record);
    void dropMovedItemsFromResults(const CleanupRecord& record);
    Date now() const { return m_clock->now(); }

    // Restores, deleting for good and emptying the Trash.
    // A new executor on the receipt's volume as mounted now; none (after a
    // message) when it is not mounted as recorded.
    std::shared_ptr<FileSystemCleanupExecutor> executorFor(const CleanupRecord& record);
    // Writes a journal through the store-write queue and waits for it; a
    // failure is reported once. Called on a run's thread.
    std::function<void(const CleanupJournal&)> journalWriter();
    FileSystemCleanupExecutor::RestoreCheckpoint restoreJournal(const Uuid& recordID);
    void finishRestore(const CleanupRecord& record, const RestoreExecution& result, std::uint64_t serviceGeneration,
                       std::function<void()> then);
    void publishRestored(const Uuid& recordID, const RestoreExecution& result, const std::optional<std::string>& failure,
                         bool current);
    void finishDeletingForGood(const Uuid& recordID, const PermanentRemovalExecution& result,
                               std::uint64_t serviceGeneration, std::function<void()> then);
    void publishDeletedForGood(const std::optional<std::string>& failure, const PermanentRemovalExecution& result,
                               bool current);
    // Notes that the Trash changed at `at` (stored and saved).
    void noteTrashChange(Date at);
    // Reconciles the receipts after an emptying and notes the Trash change;
    // the list to save.
    std::vector<CleanupRecord> reconcileAfterEmptying(const TrashReceiptReconciliation::Resolution& resolution,
                                                      Date checkedAt);
    void finishEmptyingTrash(const TrashEmptyingResult& result, const std::optional<std::string>& saveFailure);

    // Scanning, selection and exclusions.
    FileSystemScanner::Settings scanSettingsAtStart(const ScanPurpose& purpose,
                                                    std::vector<std::string> exclusions) const;
    void receive(const ScanProgressState& progress, std::uint64_t serviceGeneration);
    void scanTaskEnded(ScanSnapshot result, bool cancelled, std::uint64_t serviceGeneration);
    void finishScan(ScanSnapshot result, std::uint64_t serviceGeneration);
    void finishScanAfterSave(const ScanPurpose& purpose, const ScanSnapshot& result, bool saved);
    void recordScanCheckpoint(const ScanPurpose& purpose, const ScanSnapshot& result);
    void scanCheckpointRecorded(const ScanPurpose& purpose, const ScanSnapshot& result,
                                std::optional<std::vector<StorageStoryCheckpoint>> stored,
                                std::optional<std::string> storeError);
    void finishScanAfterStory(const ScanPurpose& purpose, const ScanSnapshot& result);
    void finishScanWithFloorReview();
    const std::vector<ScanCandidate>& displayed() const;
    std::set<Uuid> resolvedSelection(const std::vector<ScanCandidate>& candidates) const;
    void keepDeselectedDuringScan(const std::vector<Uuid>& ids);

    // Plans, picks and uninstalls.
    std::optional<CleanupPlan> makePlan(const std::set<Uuid>& candidateIDs, CleanupOrigin origin);
    void putUnderReview(CleanupPlan plan);
    void openReview(CleanupPlan plan, std::function<void(TessikModel&, const CleanupPlan&)> opened);
    using Listed = std::function<void(TessikModel&, std::optional<CleanupPlan>, std::optional<std::string> error)>;
    void listedForReview(CleanupPlan plan, Listed done);
    void prepareUninstallPlan(const std::set<Uuid>& candidateIDs);
    bool candidateStandsFor(const ScanCandidate& candidate, const std::string& path) const;
    void publishCandidates(std::vector<ScanCandidate> candidates);
    // Saves on the store's queue; a failed save is not reported.
    void saveSnapshotQuietly(const ScanSnapshot& snapshot);
    // Runs `work` on the scanner's queue, then `then` on the main thread if the model still exists.
    void onScannerQueue(std::function<void()> work, std::function<void(TessikModel&)> then);

    // Fixed references.
    std::shared_ptr<PreferencesStore> m_preferencesStore;
    std::shared_ptr<SnapshotStore> m_snapshotStore;
    std::shared_ptr<HistoryStore> m_historyStore;
    std::shared_ptr<CapacityHistoryStore> m_capacityHistoryStore;
    std::shared_ptr<DiskMapSession> m_diskMapSession;
    std::shared_ptr<MaintainNotificationServicing> m_maintainNotifications;
    std::shared_ptr<TrashEmptying> m_trashService;
    std::shared_ptr<CompressionStatus> m_compression;
    std::shared_ptr<DiskChangeReporting> m_containerStorage;
    std::shared_ptr<DiskChangeReporting> m_virtualMachines;
    std::shared_ptr<SpeedTestModel> m_speedTest;
    std::shared_ptr<PartitioningStatus> m_partitioning;
    std::shared_ptr<DriveHealthMonitor> m_driveHealth;
    std::shared_ptr<MainExecutor> m_mainExecutor;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AccessibilityAnnouncing> m_announcer;
    std::function<std::vector<StorageVolume>()> m_volumeProvider;
    std::function<std::string(const std::string&)> m_volumeIdentity;
    std::function<StorageSnapshot(const std::string&)> m_storageAt;
    std::function<bool(const std::string&)> m_exists;
    MakeServices m_makeServices;
    std::shared_ptr<MaintainModeHooks> m_maintainHooks;
    std::function<void()> m_relaunchApp = [] {};
    std::string m_startupHomeURL;
    bool m_loadInitialState = true;
    MakeRoomDraft m_makeRoomDraft;

    // Per-volume services.
    std::string m_scanVolumeID;
    VolumeServices m_services;
    std::uint64_t m_storageServiceGeneration = 0;

    // Settings and navigation.
    AppPreferences m_storedPreferences;
    std::shared_ptr<Guarded> m_guarded = std::make_shared<Guarded>();
    Observable<std::uint64_t> m_changes{0};
    Observable<AppSection> m_section{AppSection::overview};
    Observable<SettingsPane> m_settingsPane{SettingsPane::general};
    Observable<bool> m_showOnboarding{true};
    Observable<HistorySurface> m_historySurface{HistorySurface::storageStory};
    Observable<std::optional<std::string>> m_exploreFocusPath;
    Observable<std::optional<Uuid>> m_inspectedCandidateID;
    std::optional<AppSection> m_cleanupReviewOpenedFrom;

    // Volumes.
    Observable<std::vector<StorageVolume>> m_availableVolumes;
    Observable<StorageVolume> m_selectedVolume;
    Date m_lastMapStorageRefreshAt = Date::distantPast();

    // Scan and its progress.
    Observable<ScanSnapshot> m_snapshot{ScanSnapshot::empty()};
    Observable<std::optional<ScanProgressState>> m_scanProgress;
    Observable<bool> m_isScanning{false};
    Observable<bool> m_isRefreshingCleanupResults{false};
    BackgroundTask m_scanTask;
    ScanPurpose m_scanPurpose;
    std::optional<ScanCategory> m_lastAnnouncedScanCategory;
    std::optional<Uuid> m_lastCleanupRefreshSnapshotID;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<StorageStoryStore> m_storageStoryStore;
    std::function<std::optional<std::string>()> m_privacyNotice;
    // The stores' queues: saves and records run one at a time, in order.
    std::shared_ptr<SerialExecutor> m_snapshotQueue = std::make_shared<SerialExecutor>();
    std::shared_ptr<SerialExecutor> m_storyQueue = std::make_shared<SerialExecutor>();
    Observable<std::vector<StorageStoryCheckpoint>> m_storageStory;
    Observable<std::optional<std::string>> m_storageStoryLoadError;
    Observable<std::optional<Uuid>> m_aggressiveMakeRoomSnapshotID;
    Observable<std::optional<std::int64_t>> m_requestedMakeRoomTargetBytes;

    // Selection.
    Observable<std::set<Uuid>> m_selectedCandidateIDs;
    ScanSelectionPolicy::Overrides m_scanSelectionOverrides;
    std::optional<ScanSelectionPolicy::PriorSelections> m_scanPriorSelections;
    std::set<std::string> m_pickingPaths;
    Observable<std::set<Uuid>> m_measuringPickIDs;

    // Plans and the review sheet.
    Observable<std::optional<CleanupPlan>> m_activePlan;
    Observable<std::optional<CleanupPlan>> m_cleanupSheetPlan;
    Observable<std::optional<Uuid>> m_scheduledCleanupReviewID;
    Observable<std::optional<FreeSpaceFloorReview>> m_floorReview;
    std::optional<Date> m_floorReviewAfterScan;
    std::optional<Uuid> m_pendingDeleteForGoodPlanID;

    // Cleanup activity and progress.
    Observable<CleanupActivity> m_cleanupActivity{CleanupActivity::idle};
    Observable<std::optional<CleanupProgressState>> m_cleanupProgress;
    BackgroundTask m_cleanupTask;
    std::uint64_t m_cleanupTaskGeneration = 0;
    bool m_cleanupTaskIsMaintain = false;
    std::optional<ScanCategory> m_lastAnnouncedCleanupCategory;
    bool m_purgeStoppedByUser = false;
    BackgroundTask m_trashTask;
    Observable<std::optional<TrashEmptyingResult>> m_trashEmptyingResult;
    Observable<std::optional<CleanupRecord>> m_latestCleanup;
    bool m_journalFailureShown = false;
    bool m_isQuitting = false;

    // Cleanup runs: every history-store write in the order issued, on the
    // scan saves' queue so that a pruned scan never overtakes a saved one.
    std::shared_ptr<SerialExecutor> m_storeWrites = m_snapshotQueue;

    // Receipts.
    Observable<std::vector<CleanupRecord>> m_history;
    std::uint64_t m_historyVersion = 0;
    Observable<std::optional<Uuid>> m_selectedHistoryID;

    // Capacity history.
    Observable<std::vector<CapacitySample>> m_capacityHistory;
    bool m_capacityHistoryIsLoaded = false;
    std::uint64_t m_capacityRecordGeneration = 0;
    BackgroundTask m_capacitySamplingTask;
    BackgroundTask m_floorMonitorTask;

    // Maintain Mode.
    Observable<bool> m_maintainIsWorking{false};
    Observable<MaintainNotificationAuthorization> m_maintainNotificationAuthorization{
        MaintainNotificationAuthorization::notDetermined};
    MainThreadAlarm m_maintainTask;  // the one wake-up
    std::uint64_t m_maintainAuthorizationGeneration = 0;
    int m_maintainReviewDeferralCount = 0;
    Observable<std::optional<FreeSpaceFloorNotice>> m_floorNotice;

    // Messages.
    Observable<std::optional<std::string>> m_notice;
    Observable<std::optional<std::string>> m_errorMessage;

    // Observations held for the model's life; the group of every task it started.
    Observation m_mapStorageObservation;
    Observation m_compressionObservation;
    Observation m_speedTestObservation;
    Observation m_speedTestResultsObservation;
    Observation m_partitioningObservation;
    std::optional<std::int64_t> m_lastCompletedSavings;
    TaskGroup m_tasks;

    // Plans, picks and uninstalls.
    std::set<Uuid> m_separatePlanIDs;  // the end of a run takes its plan's id out
    std::shared_ptr<SerialExecutor> m_scannerQueue = std::make_shared<SerialExecutor>();

    // Stored state, capacity history, Story maps and clearing history.
    struct StartupReads;
    void continueStoredState(const std::shared_ptr<StartupReads>& reads);
    void publishStoredState(const std::shared_ptr<StartupReads>& reads);
    void finishStoredState(const std::shared_ptr<StartupReads>& reads);
    void finishInterruptedWork(std::function<void(TessikModel&)> then);
    void reconcileInterruptedWork(std::optional<CleanupJournal> journal, std::optional<PendingTrashCheck> check,
                                  std::vector<StorageVolume> volumes, int attempt,
                                  std::function<void(TessikModel&)> then);
    void takeInterruptedWork(const std::optional<CleanupJournal>& journal, std::vector<CleanupRecord> result,
                             std::function<void(TessikModel&)> then);
    void startFloorMonitoring();
    // The body of the repeating tasks (capacity sampling, the floor check):
    // `job` on the main thread every `period` seconds of continuous time,
    // the first at once when `firstAtOnce`, until the slot is cancelled or
    // the model is gone. Kept in the sampling group, out of `tasks()`.
    BackgroundTask startRepeating(double period, bool firstAtOnce, std::function<void(TessikModel&)> job);
    void resumeMaintainMode();
    void downgradeMaintainModeToReminders(const std::string& message);
    void recordStoryCheckpoint(StorageStoryCheckpoint checkpoint);
    void writeClearedHistory(std::set<Uuid> clearedIDs, StorageVolume noted, std::vector<CleanupRecord> kept);
    TrashReceiptReconciliation::Probe m_trashProbe;
    // The hourly sampling loop never ends by itself, so it is kept out of
    // `tasks()`, which tests and the shutdown wait on; releasing the model stops it.
    TaskGroup m_samplingTasks;
    // Capacity store calls run here one at a time, in the order issued.
    std::shared_ptr<SerialExecutor> m_capacityQueue = std::make_shared<SerialExecutor>();
    std::shared_ptr<IdleConditions> m_idleConditions;
    // Last: stopped and joined before the clock it sleeps on goes.
    std::shared_ptr<IdleStoryMapScheduler> m_idleStoryMaps;
};

}  // namespace dravik
