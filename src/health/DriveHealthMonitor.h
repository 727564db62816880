#pragma once

// Checks the health of every physical drive once an hour of continuous
// time (sleep counts) and whenever a volume is mounted, keeps one reading
// per drive and day in the history store, publishes the stored history and
// posts a notification when a drive got worse since its previous reading.
//
// Threads: made, used and destroyed on the main thread; its state changes
// and notifies there only. `read` runs on a background task of its own at
// background priority; the store and the notifier run on their own
// executors. Results come back through the monitor's background steps and
// are dropped once the monitor is gone. While a check runs, further checks return at
// once (a `read` that never returns keeps it so). The hourly alarm and the
// mount watcher live as long as the monitor. A read may outlive the
// monitor: reads() lets the process join it before its statics, which the
// read uses, are destroyed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "health/DriveHealthAlert.h"
#include "health/DriveHealthHistoryStore.h"
#include "health/DriveHealthReader.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/Clock.h"
#include "platform/ConversionNotifier.h"
#include "platform/MainExecutor.h"
#include "platform/MainThreadAlarm.h"
#include "platform/MountWatcher.h"

namespace dravik {

class DriveHealthMonitor {
public:
    using Read = std::function<std::vector<DriveHealthReader::Disk>()>;

    static constexpr double kCheckInterval = 3'600;        // seconds of continuous time
    static constexpr double kUnforcedCheckSpacing = 300;  // seconds since the last check

    struct Dependencies {
        std::shared_ptr<DriveHealthHistoryStore> store;
        std::shared_ptr<ConversionNotifying> notifier;
        Read read;  // every physical drive; called on a background thread
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        // The watcher of mounts and unmounts; MountWatcher::system when empty.
        MountWatcherFactory mountWatcher;
        // The ids of the current mounts; the mount table's when empty.
        std::function<std::set<std::uint64_t>()> mountIDs;
    };

    // Throws std::invalid_argument when a required dependency is missing.
    static std::shared_ptr<DriveHealthMonitor> create(Dependencies dependencies);
    ~DriveHealthMonitor();

    // All stored readings of all drives, oldest first, as the store last
    // gave them; empty until the first load.
    const Observable<std::vector<DriveHealthReading>>& history() const { return m_history; }
    const Observable<bool>& isChecking() const { return m_isChecking; }
    // When the last check that got past the guards started.
    std::optional<Date> lastCheck() const { return m_lastCheck; }

    // Asked before alerts are posted; always true until set.
    void setAlertsEnabled(std::function<bool()> alertsEnabled);
    bool alertsEnabled() const { return m_alertsEnabled(); }

    // Loads the history, checks, then checks every hour and on every mount.
    // A second call does nothing.
    void start();
    // One check at `now`. Returns at once while a check runs, and unless
    // forced, within 300 seconds of the last check.
    void check(bool force, Date now);

    // The reads' tasks; a copy outlives the monitor.
    const TaskGroup& reads() const { return m_tasks; }

    // The stored readings of the drive `driveID`, oldest first.
    std::vector<DriveHealthReading> readings(const std::string& driveID) const;

    // "health." and the letters, marks and digits of `driveID`.
    static std::string notificationID(const std::string& driveID);

private:
    struct Alert {
        std::string driveID;
        DriveHealthAlert alert;
    };

    explicit DriveHealthMonitor(Dependencies dependencies);
    void loopCheck();
    void mountsChanged();
    void didRead(std::vector<DriveHealthReader::Disk> disks, Date now);
    void didRecord(std::vector<DriveHealthReading> history, const std::vector<Alert>& alerts);

    Dependencies m_deps;
    Observable<std::vector<DriveHealthReading>> m_history;
    Observable<bool> m_isChecking{false};
    std::optional<Date> m_lastCheck;
    std::function<bool()> m_alertsEnabled = [] { return true; };
    bool m_started = false;
    std::set<std::uint64_t> m_mounts;
    MainThreadAlarm m_loop;
    std::unique_ptr<MountWatcher> m_mountWatcher;
    TaskGroup m_tasks;  // the reads
    BackgroundSteps m_steps;
};

}  // namespace dravik
