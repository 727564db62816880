#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/ContainerDiskBreakdown.h"
#include "containers/VirtualStorageGrouping.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/LeftoverDiskRemoval.h"
#include "containers/TaskCompletion.h"
#include "containers/VirtualMachineStorageModel.h"
#include "core/Observable.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/TrashedItem.h"
#include "platform/AccessibilityAnnouncing.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

class AppRegistry;
class Clock;
class MainExecutor;
class UserDefaults;
class Workspace;

// The result of probing one engine. `noAccess`: a daemon listens, but this
// process may not open its socket (it is not in the group that owns it).
enum class ContainerEngineAvailability { running, stopped, notFound, noAccess };

// A failed or refused action, shown with a title, a message and what the
// screen offers next to it.
struct ContainerActionIssue {
    enum class Retry { none, review, analyze };
    std::string title;
    std::string message;
    Retry retry = Retry::none;

    bool operator==(const ContainerActionIssue&) const = default;
};

// The model behind the container part of the Containers & VMs screen: the
// engines and their disk sizes, the analysis of the selected engine, what
// the person ticked, the work under way, receipts of past cleanups and the
// disk images of engines whose app is gone.
//
// Threads: main thread only; no method blocks. Every task is a chain of
// service calls: each call runs as a job of its own on a worker thread
// (chains side by side, never one queue that a long call would block), its
// result is posted through the main executor and the next step runs there,
// with the engine the task began for. Jobs never wait for the main thread.
// A chain holds the model strongly until its last step; the availability
// watch holds it weakly and ends when the model is released.
//
// A container cleanup is one job instead: it holds the model strongly and
// the service by shared_ptr, runs the service's cleanup on its worker and
// does each main-thread step by posting it and waiting until it has run, so
// a checkpoint is stored before the next engine change. Its progress and
// checkpoint steps hold the model weakly. The job lets go of the model on
// the main thread; releasing the model neither cancels nor joins it.
class ContainerStorageModel : public std::enable_shared_from_this<ContainerStorageModel> {
public:
    enum class Work { reading, startingOrStopping, cleaning };

    template <class T>
    using EngineMap = std::unordered_map<ContainerEngine, T>;
    // Probes one engine; calls `done` on the main thread with the result.
    using Probe = std::function<void(const ContainerEngine&, std::function<void(ContainerEngineAvailability)> done)>;

    static constexpr const char* kReadingStatus = "Reading container storage\u2026";
    static constexpr const char* kWaitForCleanup = "Wait for container cleanup to finish.";
    static constexpr const char* kQuitBeforeFinishing =
        "Dravik quit before this cleanup finished. Only the changes listed here were confirmed. Analyze again to "
        "see the rest.";
    static constexpr double kStaleAnalysis = 120;    // seconds before a quiet refresh
    static constexpr double kLeftoverReviewAge = 900;  // seconds a leftover review stays valid
    static constexpr double kWatchInterval = 3;      // seconds between the watch's probes
    static constexpr int kWatchProbes = 40;
    static constexpr const char* kReviewNotOpened = "The review didn\u2019t open";
    static constexpr const char* kCheckingReview = "Checking the reviewed cleanup\u2026";
    static constexpr const char* kRestoringOrbStack = "Restoring OrbStack to its stopped state\u2026";
    static constexpr const char* kCleanupComplete = "Container cleanup complete";
    static constexpr const char* kCleanupNeedsReview = "Container cleanup finished with items to review";

    // What the model uses besides the service; the running system's by default.
    struct Environment {
        std::shared_ptr<MainExecutor> executor;  // required
        std::shared_ptr<Clock> clock;            // required: wall time and the watch's sleeps
        const AppRegistry* apps = nullptr;       // the system's when null; outlives the model
        Workspace* workspace = nullptr;          // the system's when null; outlives the model
        // The virtual-machine half of the screen; one over the person's
        // managers, with the same defaults, executor and clock, when null.
        std::shared_ptr<VirtualMachineStorageModel> virtualMachines;
        // Told how a cleanup ended; nothing is announced when null.
        std::shared_ptr<AccessibilityAnnouncing> announcer;
    };

    // `defaults`: the store of the receipts; without one nothing is restored
    // or saved. Restores the receipts and finishes an interrupted cleanup's
    // receipt; starts no work.
    static std::shared_ptr<ContainerStorageModel> create(std::shared_ptr<ContainerStorageServicing> service,
                                                         std::shared_ptr<UserDefaults> defaults,
                                                         Environment environment);
    ~ContainerStorageModel();
    ContainerStorageModel(const ContainerStorageModel&) = delete;
    ContainerStorageModel& operator=(const ContainerStorageModel&) = delete;

    VirtualMachineStorageModel& virtualMachines() { return *m_virtualMachines; }
    const VirtualMachineStorageModel& virtualMachines() const { return *m_virtualMachines; }
    const Observable<std::vector<ContainerEngine>>& engines() const { return m_engines; }
    const Observable<ContainerEngine>& engine() const { return m_engine; }
    const Observable<std::optional<ContainerStorageSnapshot>>& snapshot() const { return m_snapshot; }
    const Observable<EngineMap<std::int64_t>>& diskBytes() const { return m_diskBytes; }
    const Observable<EngineMap<std::vector<ContainerDiskLocation>>>& diskLocations() const { return m_diskLocations; }
    const Observable<std::map<std::string, std::set<std::string>>>& selectedRepositories() const {
        return m_selectedRepositories;
    }
    const Observable<bool>& includeUnusedImages() const { return m_includeUnusedImages; }
    const Observable<bool>& includeBuildCache() const { return m_includeBuildCache; }
    const Observable<bool>& returnEmptySpace() const { return m_returnEmptySpace; }
    const Observable<std::set<std::string>>& selectedVolumes() const { return m_selectedVolumes; }
    const Observable<std::optional<ContainerCleanupPlan>>& plan() const { return m_plan; }
    const Observable<std::optional<std::string>>& status() const { return m_status; }
    const Observable<std::optional<Work>>& work() const { return m_work; }
    const Observable<std::optional<std::string>>& error() const { return m_error; }
    const Observable<std::optional<ContainerActionIssue>>& actionIssue() const { return m_actionIssue; }
    const Observable<bool>& startedOrbStack() const { return m_startedOrbStack; }
    const Observable<std::vector<ContainerCleanupReceipt>>& receipts() const { return m_receipts; }
    const Observable<std::map<std::string, ContainerEngineAvailability>>& availability() const {
        return m_availability;
    }
    const Observable<std::optional<LeftoverDiskRemoval>>& leftoverPlan() const { return m_leftoverPlan; }
    const Observable<std::optional<std::string>>& leftoverOutcome() const { return m_leftoverOutcome; }
    const Observable<std::set<std::string>>& leftoverEngines() const { return m_leftoverEngines; }
    // The last good analysis of each engine, by engine id.
    const std::map<std::string, ContainerStorageSnapshot>& cachedSnapshots() const { return m_cachedSnapshots; }
    // What the last analysis of each engine on this computer's own storage
    // counted, by engine id; kept when a later read fails, since the data
    // stays where it is while the daemon is stopped.
    struct LocalData {
        std::optional<std::string> dataRoot;
        std::int64_t bytes = 0;
        bool operator==(const LocalData&) const = default;
    };
    const Observable<std::map<std::string, LocalData>>& localData() const { return m_localData; }
    // The data of each listed engine on this computer's own storage, as its
    // tile counts it (its data root and bytes): an engine that shares its
    // data root with one listed before it adds nothing, so one data root
    // counts once.
    EngineMap<VirtualStoragePlace> localDataPlaces() const;
    // The listed engine whose tile counts `engine`'s data, when both keep
    // it in one data root and `engine` comes later; nothing otherwise.
    std::optional<ContainerEngine> sharesDataWith(const ContainerEngine& engine) const;
    // True while the availability watch of an opened app runs.
    bool isWatchingAvailability() const { return m_watchRunning; }
    const ContainerStorageServicing& service() const { return *m_service; }
    // The workers of the model's chains, for tests and an orderly shutdown.
    const TaskGroup& tasks() const { return m_tasks; }
    const std::shared_ptr<MainExecutor>& mainExecutor() const { return m_executor; }

    // How an engine is probed; the default probe unless replaced.
    Probe probeAvailability;
    // Whether an application with the bundle identifier is installed; replaceable.
    std::function<bool(const std::string& bundleIdentifier)> appInstalled;
    // When false, analyzeIfReady() does nothing.
    bool analyzesOnOpen = true;
    // The running container cleanup: set when execute() starts it, finished
    // and cleared at its end.
    std::shared_ptr<TaskCompletion> cleanupTask;
    // Set by the central model: told which files moved, what went to the
    // Trash, and before files move (the function returned is called once the
    // move is over).
    std::function<void(const std::vector<DiskMapMove>&)> onDiskChange;
    std::function<void(const std::vector<TrashedItem>&)> onTrashed;
    std::function<std::function<void()>(const std::vector<std::string>&)> onDiskChangeStarting;

    // The ticks, set by the screen's toggles; one publication each.
    void setSelectedRepositories(std::map<std::string, std::set<std::string>> repositories);
    void setRepositoryTicks(const std::string& registryContainerID, std::set<std::string> names);
    void setIncludeUnusedImages(bool on) { m_includeUnusedImages.set(on); }
    void setIncludeBuildCache(bool on) { m_includeBuildCache.set(on); }
    void setReturnEmptySpace(bool on) { m_returnEmptySpace.set(on); }
    void setSelectedVolumes(std::set<std::string> volumes) { m_selectedVolumes.set(std::move(volumes)); }

    // Switches to `engine`; true when it is the selected one afterwards.
    bool select(const ContainerEngine& engine);
    void changeEngine();
    void resetSelection();
    void clearTicks();
    // Keeps the ticks whose targets the new analysis still has.
    void keepTicks(const ContainerStorageSnapshot& snapshot);
    // Puts the receipt first (at most 30 kept), stores the list and drops
    // the interrupted cleanup's receipt.
    void save(const ContainerCleanupReceipt& receipt);
    // Forgets the receipts and their stored list, unless work shows its
    // status (a running cleanup's receipt is not cleared under it). The
    // interrupted cleanup's receipt stays.
    void clearReceipts();

    bool isRefreshing() const;
    bool locksEngine() const;
    int selectedCount() const;
    std::optional<std::int64_t> engineDiskBytes() const;
    std::optional<ContainerDiskBreakdown::Part> returnablePart() const;
    std::int64_t emptySpaceBytes() const;
    std::int64_t selectedEstimate() const;

    // Reads the selected engine (quietly: no status line, ticks kept where
    // their targets remain). Returns at once.
    void read(bool quietly);
    // Reads when the selected engine runs and its analysis is missing or stale.
    void analyzeIfReady();
    // Rediscovers the engines, measures their disk images, then refreshes
    // availability; `done` runs on the main thread at the end.
    void refreshDiskSizes(std::function<void()> done = {});
    // Probes every engine, one after another, and recomputes the leftover engines.
    void refreshAvailability(std::function<void()> done = {});
    void reviewLeftover(const ContainerEngine& engine);
    void trashLeftover(const LeftoverDiskRemoval& plan);
    // The leftover review closed without moving anything.
    void closeLeftoverPlan() { m_leftoverPlan.set(std::nullopt); }
    // The person has read the outcome of the last leftover removal.
    void dismissLeftoverOutcome() { m_leftoverOutcome.set(std::nullopt); }
    // Where the selected engine's app is registered; absent without one.
    std::optional<std::string> applicationURL() const;
    // Opens the selected engine's app and watches, every 3 seconds up to 40
    // times, for its socket to answer.
    void openEngineApplication();
    void startOrbStack();
    void stopOrbStack();
    // Builds the plan of the ticked items (which opens the review); a plan
    // that cannot be built becomes the action issue.
    void review();
    // Closes the review without running it.
    void closePlan() { m_plan.set(std::nullopt); }
    // Runs the plan under review on its engine, saves the receipt and reads
    // again; ignored unless it is still the plan and analysis shown.
    void execute(const ContainerCleanupPlan& plan);
    // Puts back a registry that a cleanup left stopped, then reads again.
    void restoreRegistry(const StoppedRegistry& registry);
    // An engine counts as installed unless it was probed as not found.
    bool isInstalled(const ContainerEngine& engine) const;
    // The end of a running cleanup and machine removal, or of `upToSeconds`,
    // whichever comes first; null when neither runs. Nothing is cancelled.
    std::shared_ptr<TaskCompletion> finishingWork(double upToSeconds);
    // Ends when `task` ends or `upToSeconds` have passed on the continuous clock.
    static std::shared_ptr<TaskCompletion> wait(const std::shared_ptr<TaskCompletion>& task, double upToSeconds,
                                                const std::shared_ptr<MainExecutor>& executor,
                                                const std::shared_ptr<Clock>& clock);

    // The default probe: running when the socket answers, else stopped when
    // the engine's app is registered or a disk image exists, else notFound.
    static Probe defaultProbe(std::shared_ptr<ContainerStorageServicing> service,
                              std::shared_ptr<MainExecutor> executor, TaskGroup tasks, const AppRegistry& apps);

private:
    ContainerStorageModel(std::shared_ptr<ContainerStorageServicing> service, std::shared_ptr<UserDefaults> defaults,
                          Environment environment);
    void restoreReceipts();
    bool isOrbStackSelected() const;

    // Runs `call` on a worker and hands its result to `then` on the main
    // thread, keeping the model alive in between.
    template <class Result, class Call, class Then>
    void onService(Call call, Then then);

    void finishRead(const ContainerEngine& engine, const std::optional<ContainerStorageSnapshot>& result,
                    const std::string& failure);
    void endRead(const ContainerEngine& engine);
    void measureEngines(std::vector<ContainerEngine> engines, std::size_t next, std::function<void()> done);
    void probeEngines(std::vector<ContainerEngine> engines, std::size_t next, std::set<std::string> leftovers,
                      std::function<void()> done);
    void finishTrash(const LeftoverDiskRemoval& plan, const LeftoverDiskOutcome& outcome,
                     std::function<void()> changeOver);
    // The cleanup job's body, on its worker.
    static void runCleanup(std::shared_ptr<ContainerStorageModel> self, const ContainerCleanupPlan& plan,
                           std::stop_token stop);
    // Stores the running cleanup's receipt under the unfinished key.
    void storeCheckpoint(const ContainerCleanupReceipt& receipt);
    void armWatch(ContainerEngine engine, Generation::Mark started, int probesDone);

    std::shared_ptr<ContainerStorageServicing> m_service;
    std::shared_ptr<UserDefaults> m_defaults;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<AccessibilityAnnouncing> m_announcer;
    const AppRegistry& m_apps;
    Workspace& m_workspace;
    TaskGroup m_tasks;   // the chains' workers
    TaskGroup m_alarms;  // the watch's sleeps
    BackgroundSteps m_steps{m_executor, m_tasks};

    std::shared_ptr<VirtualMachineStorageModel> m_virtualMachines;
    Observable<std::vector<ContainerEngine>> m_engines;
    Observable<ContainerEngine> m_engine;
    Observable<std::optional<ContainerStorageSnapshot>> m_snapshot;
    Observable<EngineMap<std::int64_t>> m_diskBytes;
    Observable<EngineMap<std::vector<ContainerDiskLocation>>> m_diskLocations;
    Observable<std::map<std::string, std::set<std::string>>> m_selectedRepositories;
    Observable<bool> m_includeUnusedImages{false};
    Observable<bool> m_includeBuildCache{false};
    Observable<bool> m_returnEmptySpace{false};
    Observable<std::set<std::string>> m_selectedVolumes;
    Observable<std::optional<ContainerCleanupPlan>> m_plan;
    Observable<std::optional<std::string>> m_status;
    Observable<std::optional<Work>> m_work;
    Observable<std::optional<std::string>> m_error;
    Observable<std::optional<ContainerActionIssue>> m_actionIssue;
    Observable<bool> m_startedOrbStack{false};
    Observable<std::vector<ContainerCleanupReceipt>> m_receipts;
    Observable<std::map<std::string, ContainerEngineAvailability>> m_availability;
    std::map<std::string, ContainerStorageSnapshot> m_cachedSnapshots;
    Observable<std::optional<LeftoverDiskRemoval>> m_leftoverPlan;
    Observable<std::optional<std::string>> m_leftoverOutcome;
    Observable<std::set<std::string>> m_leftoverEngines;
    Observable<std::map<std::string, LocalData>> m_localData;

    MainThreadAlarm m_watchAlarm;
    Generation m_watchGeneration;
    bool m_watchRunning = false;
};

}  // namespace dravik
