#pragma once

// Decides whether a volume can be tested, runs one speed test at a time,
// publishes its progress, keeps the latest result of each volume across
// launches and makes sure no test file stays behind after a crash, a quit
// or a disconnected drive.
//
// Threads: main thread only; no method blocks. A test runs on a thread of
// its own (the run blocks for half a minute or more, too long for a shared
// pool); its progress and outcome come back through the model's background
// steps under the test's generation, and are applied only while the model
// lives and that test is still the current one. The cancellation flag is
// the one object the run's thread and the main thread share. Destroying the
// model cancels the run (its thread still removes the file; the leftover
// record stays for the next launch).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/Observable.h"
#include "core/json/JsonFwd.h"
#include "diskmap/DiskScanCancellation.h"
#include "health/SpeedTestConfiguration.h"
#include "health/SpeedTestError.h"
#include "health/SpeedTestProgress.h"
#include "health/SpeedTestResult.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/MountWatcher.h"

namespace dravik {

class MainExecutor;
class UserDefaults;
class VolumeInfoProvider;

class SpeedTestModel {
public:
    // A test file that may still exist on some disk.
    struct Leftover {
        std::string path;
        std::optional<std::string> volumeUUID;  // of the volume that held the file's folder
        bool operator==(const Leftover&) const = default;
    };

    using AvailableSpace = std::function<std::int64_t(const StorageVolume&)>;
    using FileURL = std::function<std::string(const StorageVolume&)>;
    using Configure = std::function<std::optional<SpeedTestConfiguration>(std::int64_t available)>;

    struct Environment {
        std::shared_ptr<MainExecutor> executor;  // required
        // Builds the subscription to mounts that exists while leftover
        // records do; without one, passes run only at start-up and after tests.
        MountWatcherFactory watchMounts;
        const VolumeInfoProvider* volumes = nullptr;  // the system's when null; outlives the model
    };

    static constexpr int kKeptResults = 30;
    static constexpr std::int64_t kLeastAvailable = 805'306'368;  // 768 MiB: the smallest standard test

    // `defaults`: where results and leftover records live; without it
    // everything lives in memory only. Empty providers take the defaults:
    // the volume's free space at its mount path, SpeedTestRunner::fileURL,
    // SpeedTestConfiguration::standard. Reads the stored state and runs a
    // leftover pass.
    static std::shared_ptr<SpeedTestModel> create(std::shared_ptr<UserDefaults> defaults, Environment environment,
                                                  AvailableSpace availableSpace = {}, FileURL fileURL = {},
                                                  Configure configure = {});
    ~SpeedTestModel();
    SpeedTestModel(const SpeedTestModel&) = delete;
    SpeedTestModel& operator=(const SpeedTestModel&) = delete;

    const Observable<std::optional<StorageVolume>>& testing() const { return m_testing; }
    const Observable<SpeedTestProgress>& progress() const { return m_progress; }
    const Observable<std::map<std::string, SpeedTestResult>>& results() const { return m_results; }
    const Observable<std::optional<std::string>>& error() const { return m_error; }
    bool isRunning() const { return m_testing->has_value(); }

    // The flag of the current or last test; the page's Stop sets it.
    const std::shared_ptr<DiskScanCancellation>& cancellation() const { return m_cancellation; }
    std::uint64_t generation() const { return m_generation.value(); }
    const std::vector<Leftover>& leftovers() const { return m_leftovers; }
    const std::optional<std::string>& testFile() const { return m_testFile; }
    bool isWatchingMounts() const { return m_mountWatcher != nullptr; }
    // The run's thread, for tests and an orderly shutdown.
    const TaskGroup& tasks() const { return m_tasks; }

    // Why `volume` cannot be tested; none when it can.
    std::optional<std::string> blocker(const StorageVolume& volume) const;
    // Starts a test on `volume`, or sets `error` to its blocker; nothing
    // while a test runs.
    void start(const StorageVolume& volume);
    // Records the result of volume `id`, keeping the 30 newest volumes, and saves.
    void remember(const SpeedTestResult& result, const std::string& id);
    void clearError() { m_error.set(std::nullopt); }
    // Deletes the test files of the leftover records that can be dealt with
    // now and forgets those.
    void removeLeftovers();

    // The sentence shown for `error` on the tested `volume`.
    static std::string message(const SpeedTestError& error, const StorageVolume& volume);

private:
    struct Outcome;
    SpeedTestModel(std::shared_ptr<UserDefaults> defaults, Environment environment, AvailableSpace availableSpace,
                   FileURL fileURL, Configure configure);
    void load();
    void saveLeftovers();
    void mountsChanged();
    void finish(const StorageVolume& volume, const Outcome& outcome);
    std::optional<std::string> volumeUUID(const std::string& folder) const;

    std::shared_ptr<UserDefaults> m_defaults;
    Environment m_environment;
    const VolumeInfoProvider& m_volumes;
    AvailableSpace m_availableSpace;
    FileURL m_fileURL;
    Configure m_configure;

    Observable<std::optional<StorageVolume>> m_testing;
    Observable<SpeedTestProgress> m_progress;
    Observable<std::map<std::string, SpeedTestResult>> m_results;
    Observable<std::optional<std::string>> m_error;

    std::shared_ptr<DiskScanCancellation> m_cancellation;
    Generation m_generation;  // moves on with each test
    std::vector<Leftover> m_leftovers;
    std::optional<std::string> m_testFile;
    std::unique_ptr<MountWatcher> m_mountWatcher;
    std::set<std::uint64_t> m_knownMounts;  // mount ids seen last, to tell new mounts apart

    TaskGroup m_tasks;
    BackgroundSteps m_steps;
    BackgroundTask m_run;
};

void to_json(Json& j, const SpeedTestModel::Leftover& leftover);
void from_json(const Json& j, SpeedTestModel::Leftover& leftover);

}  // namespace dravik
