/*
 * Tracks the container engines of this computer. A full refresh runs in three stages: discovery
 * replaces the engine list, measureEngines walks it to record disk images, and refreshAvailability
 * walks it again to probe each engine and rebuild the leftover set. Both walks handle one index at
 * a time and hand the vector, the next index and `done` to the following step. Opening an engine's
 * app starts a separate timed loop that uses the same probe and availability map. The query
 * methods only combine what these steps have stored.
 */
#include "containers/ContainerEngineWatch.h"

#include <utility>

#include "core/Saturating.h"
#include "platform/AppRegistry.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/Workspace.h"

namespace dravik {

// Until the first discovery the list is every known engine and the first of them is selected, so
// allCases() must not be empty. m_steps is built from the member m_executor, which is declared
// before it; the parameter has been moved from by then.
ContainerEngineWatch::ContainerEngineWatch(const ContainerServiceSteps& calls, std::shared_ptr<MainExecutor> executor,
                                           std::shared_ptr<Clock> clock, const AppRegistry& apps,
                                           Workspace& workspace, const VirtualMachineStorageModel& virtualMachines)
    : m_calls(calls),
      m_executor(std::move(executor)),
      m_clock(std::move(clock)),
      m_apps(apps),
      m_workspace(workspace),
      m_virtualMachines(virtualMachines),
      m_steps(m_executor, calls.steps().group()),
      m_engines(ContainerEngine::allCases()),
      m_engine(ContainerEngine::allCases().front()) {
    m_probe = defaultProbe(m_calls.service(), m_executor, m_calls.steps().group(), m_apps);
    // Captures the registry rather than `this`; the registry must outlive this function and the
    // default probe, which also refers to it.
    m_appInstalled = [&apps = m_apps](const std::string& bundleIdentifier) {
        return !apps.applicationURLs(bundleIdentifier).empty();
    };
}

// The watch sleeps in m_alarms, apart from the model's group, so cancelling here leaves service
// calls of other parts alone.
ContainerEngineWatch::~ContainerEngineWatch() {
    m_watchAlarm.cancel();
    m_alarms.cancelAll();
}

bool ContainerEngineWatch::isInstalled(const ContainerEngine& engine) const {
    const auto state = m_availability->find(engine.id());
    // An engine with no entry has not been probed yet and counts as installed, as do stopped and
    // noAccess.
    return state == m_availability->end() || state->second != ContainerEngineAvailability::notFound;
}

ContainerEngineWatch::EngineMap<VirtualStoragePlace> ContainerEngineWatch::localDataPlaces() const {
    EngineMap<VirtualStoragePlace> places;
    std::set<std::string> roots;
    for (const auto& engine : m_engines.value()) {
        const auto found = m_localData->find(engine.id());
        if (found == m_localData->end()) continue;
        const auto& data = found->second;
        // The list order decides who counts a shared root: if A and B both report /data with 5 GB,
        // A gets the place and B's insert fails, so the total stays 5 GB. Engines without a root
        // can't be compared and each count on their own.
        if (data.dataRoot && !roots.insert(*data.dataRoot).second) continue;
        VirtualStoragePlace place;
        if (data.dataRoot) place.paths.push_back(*data.dataRoot);
        place.bytes = std::max<std::int64_t>(data.bytes, 0);
        places[engine] = std::move(place);
    }
    return places;
}

std::optional<ContainerEngine> ContainerEngineWatch::sharesDataWith(const ContainerEngine& engine) const {
    const auto mine = m_localData->find(engine.id());
    if (mine == m_localData->end() || !mine->second.dataRoot) return std::nullopt;
    for (const auto& other : m_engines.value()) {
        // Reaching the engine itself ends the search, so only engines listed before it can be the
        // answer. This matches localDataPlaces, where the first holder of a root keeps it.
        if (other == engine) return std::nullopt;
        const auto theirs = m_localData->find(other.id());
        if (theirs != m_localData->end() && theirs->second.dataRoot == mine->second.dataRoot) return other;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ContainerEngineWatch::engineDiskBytes() const {
    std::vector<VirtualMachineStorage> machines;
    // Without a finished scan the grouping still runs, with no virtual machines in it.
    if (const auto& scan = m_virtualMachines.scan().value()) machines = scan->machines;
    const auto groups =
        VirtualStorageGrouping::groups(m_engines.value(), m_diskLocations.value(), machines,
                                       [this](const ContainerEngine& engine) { return isInstalled(engine); },
                                       localDataPlaces());
    for (const auto& group : groups)
        if (group.engine && *group.engine == m_engine.value()) return group.bytes;
    return std::nullopt;
}

void ContainerEngineWatch::setLocalData(const ContainerEngine& engine, std::optional<LocalData> data) {
    m_localData.modify([&](auto& local) {
        if (data)
            local[engine.id()] = std::move(*data);
        else
            local.erase(engine.id());
    });
}

void ContainerEngineWatch::setAvailability(const ContainerEngine& engine, ContainerEngineAvailability state) {
    m_availability.modify([&](auto& availability) { availability[engine.id()] = state; });
}

// Works in up to two background jobs with a return to the main executor between them, where the
// app registry is read. The second job, which looks for disks and tools, starts only when the
// socket neither accepts nor denies access.
ContainerEngineWatch::Probe ContainerEngineWatch::defaultProbe(std::shared_ptr<ContainerStorageServicing> service,
                                                               std::shared_ptr<MainExecutor> executor,
                                                               TaskGroup tasks, const AppRegistry& apps) {
    return [service = std::move(service), executor = std::move(executor), tasks = std::move(tasks), &apps](
               const ContainerEngine& engine, std::function<void(ContainerEngineAvailability)> done) {
        TaskGroup(tasks).launch([service, executor, tasks, &apps, engine,
                                 done = std::move(done)](std::stop_token stop) mutable {
            const UnixSocketState socket = service->socketState(engine, stop);
            executor->post([service, executor, tasks, &apps, engine, socket, done = std::move(done)]() mutable {
                if (socket == UnixSocketState::accepting) return done(ContainerEngineAvailability::running);
                if (socket == UnixSocketState::accessDenied) return done(ContainerEngineAvailability::noAccess);
                const auto bundle = engine.applicationBundleID();
                // An engine without a bundle identifier is never installed by this test and
                // depends on what the second job finds.
                const bool installed = bundle && !apps.applicationURLs(*bundle).empty();
                TaskGroup(tasks).launch([service, executor, engine, installed,
                                         done = std::move(done)](std::stop_token stop) mutable {
                    // A daemon of this computer has no disk image: where its
                    // tools put it tells that it is installed.
                    const bool found = !service->allocatedLocations(engine, stop).empty() ||
                                       service->hasInstallation(engine, stop);
                    executor->post([installed, found, done = std::move(done)] {
                        // Either sign is enough: a registered app with no disk image yet gives
                        // stopped, and so does a disk image whose app is gone. probeEngines relies
                        // on the latter to find leftovers.
                        done(installed || found ? ContainerEngineAvailability::stopped
                                                : ContainerEngineAvailability::notFound);
                    });
                });
            });
        });
    };
}

void ContainerEngineWatch::refreshAvailability(std::function<void()> done) {
    probeEngines(m_engines.value(), 0, {}, std::move(done));
}

// Probes engines[next], then calls itself with next + 1 from the answer, so one probe runs at a
// time within a walk.
void ContainerEngineWatch::probeEngines(std::vector<ContainerEngine> engines, std::size_t next,
                                        std::set<std::string> leftovers, std::function<void()> done) {
    if (next >= engines.size()) {
        // The set is published only after the last engine, so readers keep the previous complete
        // set while a walk is under way.
        m_leftoverEngines.set(std::move(leftovers));
        if (done) done();
        return;
    }
    // Copied because the vector that holds it is moved into the callback in the same call.
    const ContainerEngine engine = engines[next];
    // A probe is a plain function that may be replaced and knows nothing of the model, so its
    // callback carries the hold that keeps `this` alive.
    m_probe(engine, [keep = m_calls.hold().keep(), this, engines = std::move(engines), next,
                     leftovers = std::move(leftovers),
                     done = std::move(done)](ContainerEngineAvailability state) mutable {
        const auto& engine = engines[next];
        setAvailability(engine, state);
        const auto bundle = engine.applicationBundleID();
        // Only a stopped engine with a known but unregistered app can be a leftover. With running
        // or noAccess a daemon is there, and notFound means nothing was found to remove.
        if (state != ContainerEngineAvailability::stopped || !bundle || appInstalled(*bundle))
            return probeEngines(std::move(engines), next + 1, std::move(leftovers), std::move(done));
        // No app by its identifier, but this computer may have the engine
        // installed where its Linux tools put it: then its disk is no leftover.
        const ContainerEngine candidate = engine;
        m_calls.run<bool>(
            [candidate](ContainerStorageServicing& service, std::stop_token stop) {
                return service.hasInstallation(candidate, stop);
            },
            [this, engines = std::move(engines), next, leftovers = std::move(leftovers),
             done = std::move(done)](bool installed) mutable {
                // The id is read before the next line moves the vector away.
                if (!installed) leftovers.insert(engines[next].id());
                probeEngines(std::move(engines), next + 1, std::move(leftovers), std::move(done));
            });
    });
}

void ContainerEngineWatch::refreshDiskSizes(std::function<void()> done) {
    m_calls.run<std::vector<ContainerEngine>>(
        [](ContainerStorageServicing& service, std::stop_token stop) { return service.discoverEngines(stop); },
        [this, done = std::move(done)](std::vector<ContainerEngine> found) mutable {
            // The list is published before any measuring, so sizes arrive engine by engine
            // afterwards.
            m_engines.set(found);
            measureEngines(std::move(found), 0, std::move(done));
        });
}

void ContainerEngineWatch::measureEngines(std::vector<ContainerEngine> engines, std::size_t next,
                                          std::function<void()> done) {
    // `done` is passed on to the probing walk, so it runs after the last probe and not after the
    // last measurement.
    if (next >= engines.size()) return refreshAvailability(std::move(done));
    const ContainerEngine engine = engines[next];
    m_calls.run<std::vector<ContainerDiskLocation>>(
        [engine](ContainerStorageServicing& service, std::stop_token stop) {
            return service.allocatedLocations(engine, stop);
        },
        [this, engines = std::move(engines), next,
         done = std::move(done)](std::vector<ContainerDiskLocation> locations) mutable {
            const auto& engine = engines[next];
            std::int64_t bytes = 0;
            for (const auto& location : locations) bytes = saturatingAdd(bytes, location.allocatedBytes);
            // Taken before the locations are moved into the map below.
            const bool any = !locations.empty();
            m_diskLocations.modify([&](auto& map) { map[engine] = std::move(locations); });
            // An engine without a disk image loses its size entry instead of getting 0, while its
            // location entry stays as an empty list.
            m_diskBytes.modify([&](auto& map) {
                if (any)
                    map[engine] = bytes;
                else
                    map.erase(engine);
            });
            measureEngines(std::move(engines), next + 1, std::move(done));
        });
}

std::optional<std::string> ContainerEngineWatch::applicationURL() const {
    const auto bundle = m_engine->applicationBundleID();
    if (!bundle) return std::nullopt;
    auto urls = m_apps.applicationURLs(*bundle);
    if (urls.empty()) return std::nullopt;
    return std::move(urls.front());
}

void ContainerEngineWatch::openEngineApplication() {
    const auto url = applicationURL();
    if (!url) return;
    m_workspace.launchApplication(*url);
    // Cancelling stops a sleep, but a probe already sent can still answer. Advancing the
    // generation makes that answer stale, and the mark for the new watch must be taken after it.
    m_watchAlarm.cancel();
    m_watchGeneration.advance();
    m_watchRunning = true;
    armWatch(m_engine.value(), m_watchGeneration.mark(), 0);
}

// Sleeps first and probes afterwards, so the first probe comes 3 seconds after the app is opened.
// Each round that goes on arms the next one from its answer, so probes of one watch never overlap.
void ContainerEngineWatch::armWatch(ContainerEngine engine, Generation::Mark started, int probesDone) {
    // The watch holds the model only through its steps while it waits.
    auto probe = m_steps.answer(m_watchGeneration, [this, engine, started, probesDone] {
        // Calls a copy, so that setProbe can replace m_probe while the probe runs without
        // destroying the function being executed.
        const Probe probeNow = m_probe;
        probeNow(engine, m_steps.answer([this, engine, started, probesDone](ContainerEngineAvailability state) {
            // A late answer of a replaced watch still records its state, but returns before
            // m_watchRunning, which by then belongs to the newer watch.
            setAvailability(engine, state);
            if (!started.isCurrent()) return;
            // The first round has probesDone 0; the 40th has 39, and 39 + 1 >= 40 ends the watch
            // after 120 seconds of sleeping plus the time of the probes.
            if (state == ContainerEngineAvailability::running || probesDone + 1 >= kWatchProbes) {
                m_watchRunning = false;
                return;
            }
            armWatch(engine, started, probesDone + 1);
        }));
    });
    m_watchAlarm = MainThreadAlarm::after(m_executor, m_clock, kWatchInterval, std::move(probe), m_alarms);
}

}  // namespace dravik
