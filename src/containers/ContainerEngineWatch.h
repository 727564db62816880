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

#include "containers/ContainerModelSteps.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/VirtualMachineStorageModel.h"
#include "containers/VirtualStorageGrouping.h"
#include "core/Observable.h"
#include "platform/BackgroundSteps.h"
#include "platform/BackgroundTask.h"
#include "platform/MainThreadAlarm.h"

namespace dravik {

class AppRegistry;
class Clock;
class MainExecutor;
class Workspace;

// The result of probing one engine. `noAccess`: a daemon listens, but this
// process may not open its socket (it is not in the group that owns it).
enum class ContainerEngineAvailability { running, stopped, notFound, noAccess };

// The engines of the container model: which there are, which one is
// selected, their disk images and sizes, whether each runs, the data each
// keeps on this computer, the engines whose app is gone, and the watch that
// follows an opened app until its socket answers.
//
// Threads: main thread only; no method blocks. Discovery, measuring and
// probing are chains of service calls, each a job of its own on a worker of
// the model's group, its result posted back through the main executor; a
// chain holds the whole model until its last step. The watch sleeps in a
// group of its own and holds the model only weakly, through this part's
// steps: it ends when the model is released.
class ContainerEngineWatch {
public:
    template <class T>
    using EngineMap = std::unordered_map<ContainerEngine, T>;
    // Probes one engine; calls `done` on the main thread with the result.
    using Probe = std::function<void(const ContainerEngine&, std::function<void(ContainerEngineAvailability)> done)>;

    static constexpr double kWatchInterval = 3;  // seconds between the watch's probes
    static constexpr int kWatchProbes = 40;

    // What the last analysis of each engine on this computer's own storage
    // counted, by engine id; kept when a later read fails, since the data
    // stays where it is while the daemon is stopped.
    struct LocalData {
        std::optional<std::string> dataRoot;
        std::int64_t bytes = 0;
        bool operator==(const LocalData&) const = default;
    };

    ContainerEngineWatch(const ContainerServiceSteps& calls, std::shared_ptr<MainExecutor> executor,
                         std::shared_ptr<Clock> clock, const AppRegistry& apps, Workspace& workspace,
                         const VirtualMachineStorageModel& virtualMachines);
    ~ContainerEngineWatch();
    ContainerEngineWatch(const ContainerEngineWatch&) = delete;
    ContainerEngineWatch& operator=(const ContainerEngineWatch&) = delete;

    const Observable<std::vector<ContainerEngine>>& engines() const { return m_engines; }
    const Observable<ContainerEngine>& engine() const { return m_engine; }
    const Observable<EngineMap<std::int64_t>>& diskBytes() const { return m_diskBytes; }
    const Observable<EngineMap<std::vector<ContainerDiskLocation>>>& diskLocations() const { return m_diskLocations; }
    const Observable<std::map<std::string, ContainerEngineAvailability>>& availability() const {
        return m_availability;
    }
    const Observable<std::set<std::string>>& leftoverEngines() const { return m_leftoverEngines; }
    const Observable<std::map<std::string, LocalData>>& localData() const { return m_localData; }
    // The data of each listed engine on this computer's own storage, as its
    // tile counts it (its data root and bytes): an engine that shares its
    // data root with one listed before it adds nothing, so one data root
    // counts once.
    EngineMap<VirtualStoragePlace> localDataPlaces() const;
    // The listed engine whose tile counts `engine`'s data, when both keep
    // it in one data root and `engine` comes later; nothing otherwise.
    std::optional<ContainerEngine> sharesDataWith(const ContainerEngine& engine) const;
    // An engine counts as installed unless it was probed as not found.
    bool isInstalled(const ContainerEngine& engine) const;
    // The bytes of the selected engine's group, as the screen's tiles count them.
    std::optional<std::int64_t> engineDiskBytes() const;
    // True while the availability watch of an opened app runs.
    bool isWatchingAvailability() const { return m_watchRunning; }

    // Makes `engine` the selected one (the analysis switches to it).
    void setEngine(const ContainerEngine& engine) { m_engine.set(engine); }
    // Records what an analysis of `engine` counted on this computer; none forgets it.
    void setLocalData(const ContainerEngine& engine, std::optional<LocalData> data);
    void setAvailability(const ContainerEngine& engine, ContainerEngineAvailability state);

    // How an engine is probed; the default probe unless replaced.
    const Probe& probe() const { return m_probe; }
    void setProbe(Probe probe) { m_probe = std::move(probe); }
    // Whether an application with the bundle identifier is installed; replaceable.
    bool appInstalled(const std::string& bundleIdentifier) const { return m_appInstalled(bundleIdentifier); }
    void setAppInstalled(std::function<bool(const std::string&)> installed) { m_appInstalled = std::move(installed); }

    // Rediscovers the engines, measures their disk images, then refreshes
    // availability; `done` runs on the main thread at the end.
    void refreshDiskSizes(std::function<void()> done = {});
    // Probes every engine, one after another, and recomputes the leftover engines.
    void refreshAvailability(std::function<void()> done = {});
    // Where the selected engine's app is registered; absent without one.
    std::optional<std::string> applicationURL() const;
    // Opens the selected engine's app and watches, every 3 seconds up to 40
    // times, for its socket to answer.
    void openEngineApplication();

    // The default probe: running when the socket answers, else stopped when
    // the engine's app is registered or a disk image exists, else notFound.
    static Probe defaultProbe(std::shared_ptr<ContainerStorageServicing> service,
                              std::shared_ptr<MainExecutor> executor, TaskGroup tasks, const AppRegistry& apps);

private:
    void measureEngines(std::vector<ContainerEngine> engines, std::size_t next, std::function<void()> done);
    void probeEngines(std::vector<ContainerEngine> engines, std::size_t next, std::set<std::string> leftovers,
                      std::function<void()> done);
    void armWatch(ContainerEngine engine, Generation::Mark started, int probesDone);

    const ContainerServiceSteps& m_calls;
    std::shared_ptr<MainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    const AppRegistry& m_apps;
    Workspace& m_workspace;
    const VirtualMachineStorageModel& m_virtualMachines;
    TaskGroup m_alarms;  // the watch's sleeps
    BackgroundSteps m_steps;

    Probe m_probe;
    std::function<bool(const std::string&)> m_appInstalled;
    Observable<std::vector<ContainerEngine>> m_engines;
    Observable<ContainerEngine> m_engine;
    Observable<EngineMap<std::int64_t>> m_diskBytes;
    Observable<EngineMap<std::vector<ContainerDiskLocation>>> m_diskLocations;
    Observable<std::map<std::string, ContainerEngineAvailability>> m_availability;
    Observable<std::set<std::string>> m_leftoverEngines;
    Observable<std::map<std::string, LocalData>> m_localData;

    MainThreadAlarm m_watchAlarm;
    Generation m_watchGeneration;
    bool m_watchRunning = false;
};

}  // namespace dravik
