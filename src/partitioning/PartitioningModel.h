#pragma once

// The one model of partitioning: the disks as last read, the person's disk
// and segment, the single partition action that may run, and the format
// conversion (its check, its run, pause, resume, undo and the quit it may
// hold back).
//
// Threads: made, used and released on the main thread. Every read of the
// disks, action, check, conversion run and undo runs on a thread of its own
// (offMainThread, in the model's task group) that works only on value
// copies and hands its result back through the main executor, which keeps
// the order of posts: a job published by a run's save lands before the
// run's outcome. Late results are dropped by the refresh generation or by
// the identity of their ConversionCancellation. Every hand-over goes through
// the model's background steps: the save, progress and watch ones are
// dropped once the model is gone; a check, run or undo keeps it alive until
// its result is handled. The 15-second watch sleeps on the
// clock's continuous time in a task slot the model owns. Nothing here
// holds a lock; the cancellation shared with the worker has its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Observable.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/DiskLayout.h"
#include "partitioning/DiskLayoutReading.h"
#include "partitioning/PartitionActing.h"
#include "partitioning/PartitionAction.h"
#include "partitioning/PartitioningAlerts.h"
#include "partitioning/SizeLimits.h"
#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionEngine.h"
#include "partitioning/conversion/ConversionGauges.h"
#include "partitioning/conversion/ConversionJob.h"
#include "partitioning/conversion/ConversionMethod.h"
#include "partitioning/conversion/ConversionProgress.h"
#include "partitioning/conversion/ConversionStore.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/ConversionNotifier.h"
#include "platform/MainExecutor.h"
#include "platform/Notifications.h"

namespace dravik {

class PartitioningModel : public std::enable_shared_from_this<PartitioningModel> {
public:
    struct CheckReady {
        ConversionCheck check;
        DiskSegment segment;
        NewPartitionFormat format = NewPartitionFormat::exfat;
        bool operator==(const CheckReady&) const = default;
    };
    struct CheckFailed {
        std::string text;
        bool operator==(const CheckFailed&) const = default;
    };
    struct CheckChecking {
        bool operator==(const CheckChecking&) const = default;
    };
    using CheckState = std::variant<CheckReady, CheckFailed, CheckChecking>;

    struct PhaseRunning {
        ConversionProgress progress;
        bool operator==(const PhaseRunning&) const = default;
    };
    struct PhasePaused {
        std::optional<std::string> reason;  // none: stopped by the person, or found at start
        bool operator==(const PhasePaused&) const = default;
    };
    struct PhaseFinished {
        bool operator==(const PhaseFinished&) const = default;
    };
    using ConversionPhase = std::variant<PhaseRunning, PhasePaused, PhaseFinished>;

    // Held while a conversion runs; released when destroyed.
    using Activity = std::shared_ptr<void>;

    struct Dependencies {
        std::shared_ptr<DiskLayoutReading> reader;     // required
        std::shared_ptr<PartitionActing> actions;      // none: diskutil's, over `authorizer` and `snapshots`
        std::optional<ConversionStore> store;          // none: nothing is kept across launches
        std::shared_ptr<DiskAuthorizer> authorizer;    // required
        std::string snapshots;                         // folder for saved partition tables
        std::shared_ptr<ConversionNotifying> notifier;  // required
        std::shared_ptr<ConversionEngine> engine;      // required
        std::shared_ptr<PartitioningAlerts> alerts;    // required
        std::shared_ptr<MainExecutor> mainExecutor;    // required
        std::shared_ptr<Clock> clock;                  // required
        // The power source now; none: PowerStatus::current.
        std::function<PowerStatus()> powerSource;
        // Keeps the machine awake for `reason`, called on a run's worker
        // thread; none: SleepInhibitor::hold.
        std::function<Activity(const std::string& reason)> holdActivity;
    };

    static constexpr double kWatchSeconds = 15;
    static constexpr double kPasswordDelay = 60;
    static constexpr double kNoticeDelay = 1;
    static constexpr int kLowBatteryPercent = 50;

    // Throws std::invalid_argument when a required dependency is missing.
    // Restores the conversion record as a paused job.
    static std::shared_ptr<PartitioningModel> create(Dependencies dependencies);
    // The application's set-up: one DiskAuthorizer, the snapshots folder
    // "<application support>/Partitioning", the standard conversion record,
    // a ConversionNotifier over `notifications`, diskutil's reader and
    // actions, and the conversion driver on this machine.
    static std::shared_ptr<PartitioningModel> standard(std::shared_ptr<NotificationCenter> notifications,
                                                       std::shared_ptr<PartitioningAlerts> alerts,
                                                       std::shared_ptr<MainExecutor> mainExecutor,
                                                       std::shared_ptr<Clock> clock);

    ~PartitioningModel();
    PartitioningModel(const PartitioningModel&) = delete;
    PartitioningModel& operator=(const PartitioningModel&) = delete;

    // Published state; every set also tells observeChanges().
    const Observable<std::vector<DiskLayout>>& disks() const { return m_disks; }
    const Observable<bool>& hasLoaded() const { return m_hasLoaded; }
    const Observable<std::optional<std::string>>& selectedDiskID() const { return m_selectedDiskID; }
    const Observable<std::optional<std::string>>& selectedSegmentID() const { return m_selectedSegmentID; }
    const Observable<std::optional<std::string>>& working() const { return m_working; }
    const Observable<std::optional<std::string>>& error() const { return m_error; }
    const Observable<std::optional<CheckState>>& check() const { return m_check; }
    const Observable<std::optional<ConversionJob>>& job() const { return m_job; }
    const Observable<std::optional<ConversionPhase>>& conversionPhase() const { return m_conversionPhase; }
    const Observable<std::optional<Date>>& stepStartedAt() const { return m_stepStartedAt; }
    const Observable<PowerStatus>& power() const { return m_power; }
    // The chosen disk as last read, once a reading no longer lists it; no
    // disk is chosen then until the person chooses one (selectDisk, or a
    // volume shown), even when a disk of that id comes back: it may be
    // another.
    const Observable<std::optional<DiskLayout>>& disconnected() const { return m_disconnected; }
    // Called after every publication of any of the above.
    [[nodiscard]] Observation observeChanges(std::function<void()> changed) const;

    // What the screens set directly.
    void setSelectedSegmentID(std::optional<std::string> id);
    void clearError();
    void refreshPower();
    // The running conversion's stop, for the conversion card; none when no run is in flight.
    std::shared_ptr<ConversionCancellation> runCancellation() const { return m_cancellation; }

    void setOnNotice(std::function<void(const std::string&)> onNotice) { m_onNotice = std::move(onNotice); }

    bool isBusy() const;
    // What the conversion engine can do with the Mac formats here.
    ConversionSupport conversionSupport() const { return m_engine->support(); }
    // What the partition actions can change here.
    DiskToolSupport actionSupport() const { return m_actions->support(); }
    // The disk the person looks at: the chosen one, the first disk while
    // none was chosen, nothing once the chosen one was disconnected.
    std::optional<DiskLayout> selectedDisk() const;
    std::optional<DiskLayout> conversionDisk() const;

    // Re-reads every disk; `done` (may be empty) runs on the main thread
    // once a reading begun after this call has ended, published or dropped.
    // At most two readings run at once: further calls share one reading
    // that begins when one of them ends, so a burst of device events reads
    // the disks once more instead of once per event.
    void refresh(std::function<void()> done = {});
    void selectDisk(const std::string& id);
    void show(const std::string& volumeAt, std::function<void()> done = {});
    void perform(const PartitionAction& action);
    std::optional<std::string> refusal(const PartitionAction& action) const;
    // `done` gets the limits or the GrowError, on the main thread.
    void resizeLimits(const DiskSegment& segment,
                      std::function<void(std::variant<SizeLimits, GrowError>)> done);

    void checkConversion(const DiskSegment& segment, NewPartitionFormat format);
    void cancelCheck();
    void startConversion(const std::optional<std::string>& name);
    std::optional<std::string> powerProblem() const;
    void resumeConversion();
    void undoConversion();
    void dismissConversion();
    bool quitMustWait() const;
    // `answer` (true: quitting may go on) runs on the main thread, at once
    // unless the person is asked.
    void confirmQuit(std::function<void(bool)> answer);

    // Blocking work started and not yet handed back to the main thread
    // (reads, actions, checks, runs, undos); for tests and an orderly end.
    std::size_t pendingWork() const { return m_pendingWork; }
    // The tasks of that work; a copy outlives the model.
    const TaskGroup& tasks() const { return m_tasks; }

    // The segment chosen when nothing else is.
    static std::optional<DiskSegment> defaultSegment(const DiskLayout& disk);

private:
    explicit PartitioningModel(Dependencies dependencies);

    template <class T, class V>
    void publish(Observable<T>& property, V&& value) {
        property.set(T(std::forward<V>(value)));
        m_changed.set(m_changed.value() + 1);
    }

    // Runs `work` on a thread of its own, then `then` with its result on
    // the main thread. `work` must not touch the model.
    template <class R>
    void offMainThread(std::function<R()> work, std::function<void(R)> then);

    void startReading(std::vector<std::function<void()>> done);
    void finishRefresh(Generation::Mark started, std::variant<std::vector<DiskLayout>, std::string> outcome);
    void runConversion();
    void finishRun(std::variant<ConversionJob, GrowError> outcome);
    void record(const ConversionProgress& progress, const std::shared_ptr<ConversionCancellation>& cancellation);
    void watchWhileConverting();
    void watchPass();
    bool explainQuitMustWait();
    void notice(const std::string& text) const;
    void withdrawPassword();

    // 1 to 11: published.
    Observable<std::vector<DiskLayout>> m_disks;
    Observable<bool> m_hasLoaded{false};
    Observable<std::optional<std::string>> m_selectedDiskID;
    Observable<std::optional<std::string>> m_selectedSegmentID;
    Observable<std::optional<std::string>> m_working;
    Observable<std::optional<std::string>> m_error;
    Observable<std::optional<CheckState>> m_check;
    Observable<std::optional<ConversionJob>> m_job;
    Observable<std::optional<ConversionPhase>> m_conversionPhase;
    Observable<std::optional<Date>> m_stepStartedAt;
    Observable<PowerStatus> m_power;
    Observable<std::optional<DiskLayout>> m_disconnected;
    Observable<std::uint64_t> m_changed{0};

    // 12 to 23: private.
    std::function<void(const std::string&)> m_onNotice;
    std::shared_ptr<DiskLayoutReading> m_reader;
    std::shared_ptr<PartitionActing> m_actions;
    std::optional<ConversionStore> m_store;
    std::shared_ptr<DiskAuthorizer> m_authorizer;
    std::string m_snapshots;
    std::shared_ptr<ConversionNotifying> m_notifier;
    BackgroundTask m_watcher;
    std::shared_ptr<ConversionCancellation> m_cancellation;
    std::shared_ptr<ConversionCancellation> m_checkCancellation;
    Generation m_refreshGeneration;
    std::uint64_t m_shownRefresh = 0;  // the refresh whose disks are on show
    int m_readings = 0;                // refreshes reading the disks now
    std::optional<std::vector<std::function<void()>>> m_nextReading;  // asked for while two ran
    std::size_t m_pendingWork = 0;

    std::shared_ptr<ConversionEngine> m_engine;
    std::shared_ptr<PartitioningAlerts> m_alerts;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::function<PowerStatus()> m_powerSource;
    std::function<Activity(const std::string&)> m_holdActivity;
    TaskGroup m_tasks;
    BackgroundSteps m_steps{m_executor, m_tasks};
};

// How a failure reads in the model's messages: a GrowError's description,
// any other error its own text.
std::string failureText(const std::exception& error);

}  // namespace dravik
