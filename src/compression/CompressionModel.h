#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "compression/CompressionEnvironment.h"
#include "compression/CompressionFolderDiscovery.h"
#include "compression/CompressionRecords.h"
#include "core/Observable.h"
#include "diskmap/DiskScanCancellation.h"
#include "platform/BackgroundTask.h"
#include "platform/Date.h"

namespace dravik {

class Clock;
class MainExecutor;
class UserDefaults;
class Workspace;

// The state behind the Compress page: the current estimate, what the
// feature is doing, the review to confirm, past receipts, the folders
// compressed so far and the copies kept beside changed files; the
// estimate, the compress and uncompress runs, and the clean-up after a run
// that never ended.
//
// Threads: main thread only; no method blocks. Blocking work (discovery,
// measuring, a writer batch, the leftover clean-up) runs through
// offMainThread on a thread of its own at background priority, owned by
// the model's task group; its result is posted through the main executor.
// Each progress report is a posted job of its own that holds the model
// weakly. An estimate's and a run's steps hold the model strongly until
// their last step; the leftover clean-up holds it weakly, so it outlives a
// released model and still removes the in-progress key. The stop flag is
// the only state shared with the workers. No worker waits for the main
// thread, and the main thread never waits.
//
// Not BackgroundSteps: those drop a result once their owner is gone, and
// this model must finish what it began after the page lets it go (a run's
// receipt and the in-progress key, the clean-up's removal of that key), so
// its steps hold it themselves; a progress report, which may be dropped,
// holds it weakly and carries the generation that record() and
// recordRun() compare.
class CompressionModel : public std::enable_shared_from_this<CompressionModel> {
public:
    static constexpr std::int64_t kLeastOffered = 1048576;  // an item saving less is not offered
    static constexpr std::string_view kQuitFirst = "Quit {name} first, then uncompress it.";

    struct Dependencies {
        CompressionRoots roots;
        std::shared_ptr<UserDefaults> defaults;  // none: nothing restored, saved or cleaned up
        // The paths of the programs running now; runningAppPaths() when empty.
        std::function<std::vector<std::string>()> openAppPaths;
        // Whether the app may read every protected folder; absent when it
        // cannot tell. The access probe of "/" when empty.
        std::function<std::optional<bool>()> fullDiskAccess;
        std::shared_ptr<MainExecutor> executor;  // required
        std::shared_ptr<Clock> clock;            // required
        // The store and codec every walk goes through; must outlive the
        // model's tasks (tasks().waitUntilIdle()).
        CompressionEnvironment environment;
    };

    // Restores the stored state and starts the clean-up after an
    // interrupted run; starts no other work.
    static std::shared_ptr<CompressionModel> create(Dependencies dependencies);
    CompressionModel(const CompressionModel&) = delete;
    CompressionModel& operator=(const CompressionModel&) = delete;

    // Published, in this order.
    const Observable<std::optional<CompressionEstimate>>& estimate() const { return m_estimate; }
    const Observable<CompressionPhase>& phase() const { return m_phase; }
    const Observable<std::optional<std::int64_t>>& completedSavings() const { return m_completedSavings; }
    const Observable<std::vector<CompressionRunItem>>& running() const { return m_running; }
    const Observable<std::optional<CompressionReview>>& review() const { return m_review; }
    const Observable<std::optional<CompressionReceipt>>& latestResult() const { return m_latestResult; }
    const Observable<std::optional<std::string>>& error() const { return m_error; }
    const Observable<std::vector<CompressionReceipt>>& receipts() const { return m_receipts; }
    const Observable<CompressionCompressedFolders>& compressedFolders() const { return m_compressedFolders; }
    const Observable<std::vector<std::string>>& keptCopies() const { return m_keptCopies; }
    const Observable<std::optional<bool>>& fullDiskAccess() const { return m_fullDiskAccess; }

    // The volume of the home folder can hold compressed files: the store
    // presents the transparent-compression form and the encoder is LZVN,
    // or the file system compresses what is written (a writable Btrfs
    // volume). When false, estimates, reviews and runs do nothing; the
    // clean-up after an interrupted run still runs.
    bool available() const;
    bool isEstimating() const;
    // The finished items saving at least 1 MiB whose folders are not
    // compressed, in estimate order.
    std::vector<CompressionEstimateItem> compressible() const;
    bool isCompressed(const CompressionFolder& folder) const;
    Date launchedAt() const { return m_launchedAt; }
    int generation() const { return m_generation; }
    // The tasks the model started, for tests and an orderly shutdown.
    const TaskGroup& tasks() const { return m_tasks; }

    // Starts an estimate from idle; returns at once.
    void start(const std::vector<std::string>& exclusions);
    // Publishes a review of `items` from idle.
    void reviewCompression(const std::vector<CompressionEstimateItem>& items);
    void refreshAccessForSavedEstimate();
    // Compresses the folders of the shown review, leaving out open apps.
    void compress(const CompressionReview& review, const std::vector<std::string>& exclusions);
    // Uncompresses one folder, refused while its app runs.
    void uncompress(const CompressionFolder& folder, const std::vector<std::string>& exclusions);

    // The page's writes.
    void stop();  // sets the current estimate's or run's flag
    void closeReview() { m_review.set(std::nullopt); }
    void clearError() { m_error.set(std::nullopt); }
    void dismissResult() { m_latestResult.set(std::nullopt); }
    void dismissKeptCopies() { m_keptCopies.set({}); }

    // The folders of `folders` (in their order) that belong to running apps.
    std::vector<CompressionFolder> openApps(const std::vector<CompressionFolder>& folders) const;
    // Every application folder alone; each unbroken stretch of others together.
    static std::vector<std::vector<CompressionFolder>> batches(const std::vector<CompressionFolder>& folders);
    // The executables of the person's running programs.
    static std::vector<std::string> runningAppPaths(Workspace& workspace);

    // Applies progress of the estimate or run of `generation`.
    void record(const CompressionEstimateItem& item, int generation);
    void recordRun(const CompressionRunItem& item, int generation);
    void saveEstimate();
    void remember(const CompressionReceipt& receipt);

    // Runs `work` on a thread of its own at background priority, owned by
    // `tasks`, and posts `then` with its result through `executor`.
    template <class Result>
    static void offMainThread(TaskGroup& tasks, const std::shared_ptr<MainExecutor>& executor,
                              std::function<Result()> work, std::function<void(Result)> then);

private:
    explicit CompressionModel(Dependencies dependencies);
    void restore();
    void startLeftoverCleanup(std::vector<std::string> paths);
    void run(CompressionAction action, std::vector<CompressionFolder> folders, std::vector<std::string> openApps,
             std::vector<std::string> exclusions);

    struct Run;
    struct Batch;
    struct Cleanup;
    void runBatches(std::shared_ptr<Run> run);
    void nextBatch(std::shared_ptr<Run> run);
    void finishRun(std::shared_ptr<Run> run);
    void setEstimate(std::optional<CompressionEstimate> estimate);
    void setRunning(std::vector<CompressionRunItem> items);
    std::optional<bool> checkAccess() const { return m_fullDiskAccessCheck(); }

    CompressionRoots m_roots;
    std::shared_ptr<UserDefaults> m_defaults;
    std::function<std::vector<std::string>()> m_openAppPaths;
    std::function<std::optional<bool>()> m_fullDiskAccessCheck;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    CompressionEnvironment m_environment;
    TaskGroup m_tasks;

    Observable<std::optional<CompressionEstimate>> m_estimate;
    Observable<CompressionPhase> m_phase{CompressionPhase::idle};
    Observable<std::optional<std::int64_t>> m_completedSavings;
    Observable<std::vector<CompressionRunItem>> m_running;
    Observable<std::optional<CompressionReview>> m_review;
    Observable<std::optional<CompressionReceipt>> m_latestResult;
    Observable<std::optional<std::string>> m_error;
    Observable<std::vector<CompressionReceipt>> m_receipts;
    Observable<CompressionCompressedFolders> m_compressedFolders;
    Observable<std::vector<std::string>> m_keptCopies;
    Observable<std::optional<bool>> m_fullDiskAccess;

    std::shared_ptr<DiskScanCancellation> m_cancellation;
    int m_generation = 0;
    std::shared_ptr<Cleanup> m_leftoverCleanup;
    Date m_launchedAt;
    // Path to first position in the estimate's items and in `running`, so
    // a progress report finds its item without a search.
    std::unordered_map<std::string, std::size_t> m_estimateIndex;
    std::unordered_map<std::string, std::size_t> m_runningIndex;
};

}  // namespace dravik

#include "platform/MainExecutor.h"
#include "platform/ThreadPriority.h"

namespace dravik {

template <class Result>
void CompressionModel::offMainThread(TaskGroup& tasks, const std::shared_ptr<MainExecutor>& executor,
                                     std::function<Result()> work, std::function<void(Result)> then) {
    tasks.launch([executor, work = std::move(work), then = std::move(then)](std::stop_token) mutable {
        ThreadPriority::lowerCurrentThreadForBackgroundWork();
        Result result = work();
        // `then` may hold the model: it goes with the job, so the model is
        // only ever released on the main thread.
        executor->post([then = std::exchange(then, nullptr), result = std::move(result)]() mutable {
            then(std::move(result));
        });
    });
}

}  // namespace dravik
