#include "containers/ContainerStorageModel.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerStorageError.h"
#include "containers/ContainerStoredJson.h"
#include "containers/VirtualStorageGrouping.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "platform/AppRegistry.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace dravik {

std::shared_ptr<ContainerStorageModel> ContainerStorageModel::create(std::shared_ptr<ContainerStorageServicing> service,
                                                                     std::shared_ptr<UserDefaults> defaults,
                                                                     Environment environment) {
    std::shared_ptr<ContainerStorageModel> model(
        new ContainerStorageModel(std::move(service), std::move(defaults), std::move(environment)));
    model->restoreReceipts();
    return model;
}

ContainerStorageModel::ContainerStorageModel(std::shared_ptr<ContainerStorageServicing> service,
                                             std::shared_ptr<UserDefaults> defaults, Environment environment)
    : m_service(std::move(service)),
      m_defaults(std::move(defaults)),
      m_executor(std::move(environment.executor)),
      m_clock(std::move(environment.clock)),
      m_announcer(std::move(environment.announcer)),
      m_apps(environment.apps ? *environment.apps : AppRegistry::system()),
      m_workspace(environment.workspace ? *environment.workspace : Workspace::system()),
      m_virtualMachines(environment.virtualMachines
                            ? std::move(environment.virtualMachines)
                            : VirtualMachineStorageModel::create({nullptr, m_defaults, m_executor, nullptr, m_clock})),
      m_engines(ContainerEngine::allCases()),
      m_engine(ContainerEngine::allCases().front()) {
    probeAvailability = defaultProbe(m_service, m_executor, m_tasks, m_apps);
    appInstalled = [&apps = m_apps](const std::string& bundleIdentifier) {
        return !apps.applicationURLs(bundleIdentifier).empty();
    };
}

ContainerStorageModel::~ContainerStorageModel() {
    m_watchAlarm.cancel();
    m_alarms.cancelAll();
    m_tasks.cancelAll();
}

void ContainerStorageModel::restoreReceipts() {
    if (!m_defaults) return;
    if (auto data = m_defaults->data(ContainerCleanupReceipt::kReceiptsKey))
        if (auto stored = ContainerStoredJson::decode<std::vector<ContainerCleanupReceipt>>(*data))
            m_receipts.set(std::move(*stored));
    const auto unfinishedData = m_defaults->data(ContainerCleanupReceipt::kUnfinishedKey);
    if (!unfinishedData) return;
    auto unfinished = ContainerStoredJson::decode<ContainerCleanupReceipt>(*unfinishedData);
    if (!unfinished) return;  // left in place for a later version to read
    // A quit between storing the list and removing this key leaves the
    // receipt stored twice: it is already in the list, so only the key goes.
    for (const auto& receipt : m_receipts.value()) {
        if (receipt.id == unfinished->id) {
            m_defaults->remove(ContainerCleanupReceipt::kUnfinishedKey);
            return;
        }
    }
    unfinished->issues.push_back(kQuitBeforeFinishing);
    save(*unfinished);
}

void ContainerStorageModel::save(const ContainerCleanupReceipt& receipt) {
    m_receipts.modify([&](std::vector<ContainerCleanupReceipt>& receipts) {
        receipts.insert(receipts.begin(), receipt);
        if (receipts.size() > ContainerCleanupReceipt::kMaximumKept)
            receipts.resize(ContainerCleanupReceipt::kMaximumKept);
    });
    if (m_defaults) {
        std::optional<std::string> encoded;
        try {
            encoded = ContainerStoredJson::encode(m_receipts.value());
        } catch (const std::exception&) {
            // A text that JSON cannot carry: the list stays in memory only.
        }
        if (encoded) m_defaults->setData(ContainerCleanupReceipt::kReceiptsKey, std::move(*encoded));
        m_defaults->remove(ContainerCleanupReceipt::kUnfinishedKey);
    }
}

void ContainerStorageModel::clearReceipts() {
    if (m_status.value()) return;
    m_receipts.set({});
    if (m_defaults) m_defaults->remove(ContainerCleanupReceipt::kReceiptsKey);
}

// ---- Selection ----

void ContainerStorageModel::setSelectedRepositories(std::map<std::string, std::set<std::string>> repositories) {
    m_selectedRepositories.set(std::move(repositories));
}

void ContainerStorageModel::setRepositoryTicks(const std::string& registryContainerID, std::set<std::string> names) {
    m_selectedRepositories.modify([&](auto& ticks) { ticks[registryContainerID] = std::move(names); });
}

bool ContainerStorageModel::select(const ContainerEngine& engine) {
    if (!locksEngine() && !(engine == m_engine.value())) {
        m_engine.set(engine);
        changeEngine();
        return true;
    }
    return engine == m_engine.value();
}

void ContainerStorageModel::changeEngine() {
    resetSelection();
    // A read of the engine left behind goes on; its result is only cached.
    if (m_work.value() == Work::reading)
        m_status.set(m_snapshot.value() ? std::nullopt : std::optional<std::string>(kReadingStatus));
    m_plan.set(std::nullopt);
    m_error.set(std::nullopt);
    m_actionIssue.set(std::nullopt);
}

void ContainerStorageModel::resetSelection() {
    const auto& id = m_engine->id();
    const auto state = m_availability->find(id);
    std::optional<ContainerStorageSnapshot> shown;
    if (state != m_availability->end() && state->second == ContainerEngineAvailability::running) {
        if (auto cached = m_cachedSnapshots.find(id); cached != m_cachedSnapshots.end()) shown = cached->second;
    }
    m_snapshot.set(std::move(shown));
    clearTicks();
}

void ContainerStorageModel::clearTicks() {
    m_selectedRepositories.set({});
    m_includeUnusedImages.set(false);
    m_includeBuildCache.set(false);
    m_selectedVolumes.set({});
    m_returnEmptySpace.set(false);
}

void ContainerStorageModel::keepTicks(const ContainerStorageSnapshot& snapshot) {
    std::set<std::string> volumes;
    for (const auto& volume : snapshot.volumes)
        if (m_selectedVolumes->count(volume.name)) volumes.insert(volume.name);
    m_selectedVolumes.set(std::move(volumes));

    std::map<std::string, std::set<std::string>> repositories;
    for (const auto& [containerID, names] : m_selectedRepositories.value()) {
        const RegistryInventory* registry = nullptr;
        for (const auto& candidate : snapshot.registries) {
            if (candidate.container.id == containerID) {
                registry = &candidate;
                break;
            }
        }
        if (!registry) continue;
        std::set<std::string> kept;
        for (const auto& repository : registry->repositories)
            if (!repository.manifests.empty() && names.count(repository.name)) kept.insert(repository.name);
        if (!kept.empty()) repositories.emplace(containerID, std::move(kept));
    }
    m_selectedRepositories.set(std::move(repositories));

    if (snapshot.unusedImages().empty()) m_includeUnusedImages.set(false);
    if (snapshot.buildCacheBytes == 0) m_includeBuildCache.set(false);
}

// ---- Derived values ----

bool ContainerStorageModel::isRefreshing() const { return m_work.value() == Work::reading && !m_status.value(); }

bool ContainerStorageModel::locksEngine() const {
    return m_work.value() == Work::cleaning || m_work.value() == Work::startingOrStopping;
}

bool ContainerStorageModel::isInstalled(const ContainerEngine& engine) const {
    const auto state = m_availability->find(engine.id());
    return state == m_availability->end() || state->second != ContainerEngineAvailability::notFound;
}

ContainerStorageModel::EngineMap<VirtualStoragePlace> ContainerStorageModel::localDataPlaces() const {
    EngineMap<VirtualStoragePlace> places;
    std::set<std::string> roots;
    for (const auto& engine : m_engines.value()) {
        const auto found = m_localData->find(engine.id());
        if (found == m_localData->end()) continue;
        const auto& data = found->second;
        if (data.dataRoot && !roots.insert(*data.dataRoot).second) continue;
        VirtualStoragePlace place;
        if (data.dataRoot) place.paths.push_back(*data.dataRoot);
        place.bytes = std::max<std::int64_t>(data.bytes, 0);
        places[engine] = std::move(place);
    }
    return places;
}

std::optional<ContainerEngine> ContainerStorageModel::sharesDataWith(const ContainerEngine& engine) const {
    const auto mine = m_localData->find(engine.id());
    if (mine == m_localData->end() || !mine->second.dataRoot) return std::nullopt;
    for (const auto& other : m_engines.value()) {
        if (other == engine) return std::nullopt;
        const auto theirs = m_localData->find(other.id());
        if (theirs != m_localData->end() && theirs->second.dataRoot == mine->second.dataRoot) return other;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ContainerStorageModel::engineDiskBytes() const {
    std::vector<VirtualMachineStorage> machines;
    if (const auto& scan = m_virtualMachines->scan().value()) machines = scan->machines;
    const auto groups =
        VirtualStorageGrouping::groups(m_engines.value(), m_diskLocations.value(), machines,
                                       [this](const ContainerEngine& engine) { return isInstalled(engine); },
                                       localDataPlaces());
    for (const auto& group : groups)
        if (group.engine && *group.engine == m_engine.value()) return group.bytes;
    return std::nullopt;
}

std::optional<ContainerDiskBreakdown::Part> ContainerStorageModel::returnablePart() const {
    const auto& snapshot = m_snapshot.value();
    if (!snapshot || !(snapshot->engine == m_engine.value())) return std::nullopt;
    const auto breakdown = ContainerDiskBreakdown::make(*snapshot, engineDiskBytes());
    if (!breakdown) return std::nullopt;
    for (const auto& part : breakdown->parts)
        if (part.kind == ContainerDiskBreakdown::Kind::freed || part.kind == ContainerDiskBreakdown::Kind::unaccounted)
            return part;
    return std::nullopt;
}

std::int64_t ContainerStorageModel::emptySpaceBytes() const {
    const auto part = returnablePart();
    return part && part->kind == ContainerDiskBreakdown::Kind::freed ? part->bytes : 0;
}

int ContainerStorageModel::selectedCount() const {
    std::size_t count = 0;
    for (const auto& [id, names] : m_selectedRepositories.value()) count += names.size();
    const auto& snapshot = m_snapshot.value();
    if (m_includeUnusedImages.value() && snapshot) count += snapshot->unusedImages().size();
    if (m_includeBuildCache.value() && snapshot && snapshot->buildCacheBytes > 0) ++count;
    count += m_selectedVolumes->size();
    if (m_returnEmptySpace.value()) {
        const auto part = returnablePart();
        if (part && part->bytes > 0) ++count;
    }
    return static_cast<int>(count);
}

std::int64_t ContainerStorageModel::selectedEstimate() const {
    const auto& snapshot = m_snapshot.value();
    if (!snapshot) return 0;
    std::int64_t total = m_includeBuildCache.value() ? snapshot->buildCacheBytes : 0;
    if (m_includeUnusedImages.value()) {
        std::int64_t images = 0;
        for (const auto& image : snapshot->images) {
            if (image.containers != 0) continue;
            if (!image.uniqueBytes) {
                images = 0;  // one unknown size makes the whole sum unknown
                break;
            }
            images = saturatingAdd(images, *image.uniqueBytes);
        }
        total = saturatingAdd(total, images);
    }
    const auto& volumes = m_selectedVolumes.value();
    const std::set<std::string> none;
    for (const auto& registry : snapshot->registries) {
        if (volumes.count(registry.volume)) continue;  // counted with its volume
        const auto ticked = m_selectedRepositories->find(registry.container.id);
        total = saturatingAdd(total,
                              registry.exclusiveBytes(ticked == m_selectedRepositories->end() ? none : ticked->second));
    }
    if (!volumes.empty())
        for (const auto& volume : snapshot->volumes)
            if (volumes.count(volume.name)) total = saturatingAdd(total, volume.bytes);
    if (m_returnEmptySpace.value()) {
        const auto part = returnablePart();
        if (part && part->bytes > 0 && part->kind == ContainerDiskBreakdown::Kind::freed)
            total = saturatingAdd(total, part->bytes);
    }
    return total;
}

// ---- Work ----

namespace {

// The outcome of a service call that may fail: its value, or the sentence
// for the person.
template <class T>
struct Attempt {
    std::optional<T> value;
    std::string failure;
};

// Cancellation passes through: the chain ends with its worker.
template <class Call>
auto attempt(Call&& call) -> Attempt<decltype(call())> {
    try {
        return {call(), {}};
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        return {std::nullopt, ContainerStorageServicing::describe(error)};
    }
}

const ContainerEngine& orbStack() { return ContainerEngine::allCases().front(); }

constexpr const char* kNothingMoved = "Nothing was moved";

std::string joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const auto& sentence : sentences) {
        if (!text.empty()) text += ' ';
        text += sentence;
    }
    return text;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A worker's wait for one main-thread step.
class Handoff {
public:
    void signal() {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
};

// Signals when called, and in any case when the last copy of the function
// holding it goes: a job the executor drops at shutdown, or a chain that
// ends without calling back, does not leave the worker waiting for ever.
class HandoffSignal {
public:
    explicit HandoffSignal(std::shared_ptr<Handoff> handoff) : m_handoff(std::move(handoff)) {}
    HandoffSignal(const HandoffSignal&) = delete;
    HandoffSignal& operator=(const HandoffSignal&) = delete;
    ~HandoffSignal() { m_handoff->signal(); }
    void operator()() const { m_handoff->signal(); }

private:
    std::shared_ptr<Handoff> m_handoff;
};

// Posts `step` to the main thread and blocks the worker until the step
// calls the function it is given (at once, or at the end of its own chain).
template <class Step>
void awaitOnMain(MainExecutor& executor, Step step) {
    auto handoff = std::make_shared<Handoff>();
    {
        auto signal = std::make_shared<HandoffSignal>(handoff);
        std::function<void()> done = [signal] { (*signal)(); };
        executor.post([step = std::move(step), done = std::move(done)]() mutable { step(std::move(done)); });
    }
    handoff->wait();
}

// Runs `step` on the main thread and waits until it has run.
template <class Step>
void runOnMain(MainExecutor& executor, Step step) {
    awaitOnMain(executor, [step = std::move(step)](std::function<void()> done) mutable {
        step();
        done();
    });
}

}  // namespace

template <class Result, class Call, class Then>
void ContainerStorageModel::onService(Call call, Then then) {
    // The continuation keeps the model, and only ever lets it go on the main thread.
    m_steps.run([service = m_service, call = std::move(call)](std::stop_token stop) -> Result { return call(*service, stop); },
                [self = shared_from_this(), then = std::move(then)](Result result) mutable { then(*self, std::move(result)); });
}

ContainerStorageModel::Probe ContainerStorageModel::defaultProbe(std::shared_ptr<ContainerStorageServicing> service,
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
                const bool installed = bundle && !apps.applicationURLs(*bundle).empty();
                TaskGroup(tasks).launch([service, executor, engine, installed,
                                         done = std::move(done)](std::stop_token stop) mutable {
                    // A daemon of this computer has no disk image: where its
                    // tools put it tells that it is installed.
                    const bool found = !service->allocatedLocations(engine, stop).empty() ||
                                       service->hasInstallation(engine, stop);
                    executor->post([installed, found, done = std::move(done)] {
                        done(installed || found ? ContainerEngineAvailability::stopped
                                                : ContainerEngineAvailability::notFound);
                    });
                });
            });
        });
    };
}

void ContainerStorageModel::refreshAvailability(std::function<void()> done) {
    probeEngines(m_engines.value(), 0, {}, std::move(done));
}

void ContainerStorageModel::probeEngines(std::vector<ContainerEngine> engines, std::size_t next,
                                         std::set<std::string> leftovers, std::function<void()> done) {
    if (next >= engines.size()) {
        m_leftoverEngines.set(std::move(leftovers));
        if (done) done();
        return;
    }
    const ContainerEngine engine = engines[next];
    probeAvailability(engine, [self = shared_from_this(), engines = std::move(engines), next,
                               leftovers = std::move(leftovers),
                               done = std::move(done)](ContainerEngineAvailability state) mutable {
        const auto& engine = engines[next];
        self->m_availability.modify([&](auto& availability) { availability[engine.id()] = state; });
        const auto bundle = engine.applicationBundleID();
        if (state != ContainerEngineAvailability::stopped || !bundle || self->appInstalled(*bundle))
            return self->probeEngines(std::move(engines), next + 1, std::move(leftovers), std::move(done));
        // No app by its identifier, but this computer may have the engine
        // installed where its Linux tools put it: then its disk is no leftover.
        const ContainerEngine candidate = engine;
        self->onService<bool>(
            [candidate](ContainerStorageServicing& service, std::stop_token stop) {
                return service.hasInstallation(candidate, stop);
            },
            [engines = std::move(engines), next, leftovers = std::move(leftovers), done = std::move(done)](
                ContainerStorageModel& model, bool installed) mutable {
                if (!installed) leftovers.insert(engines[next].id());
                model.probeEngines(std::move(engines), next + 1, std::move(leftovers), std::move(done));
            });
    });
}

void ContainerStorageModel::refreshDiskSizes(std::function<void()> done) {
    onService<std::vector<ContainerEngine>>(
        [](ContainerStorageServicing& service, std::stop_token stop) { return service.discoverEngines(stop); },
        [done = std::move(done)](ContainerStorageModel& model, std::vector<ContainerEngine> found) mutable {
            model.m_engines.set(found);
            model.measureEngines(std::move(found), 0, std::move(done));
        });
}

void ContainerStorageModel::measureEngines(std::vector<ContainerEngine> engines, std::size_t next,
                                           std::function<void()> done) {
    if (next >= engines.size()) return refreshAvailability(std::move(done));
    const ContainerEngine engine = engines[next];
    onService<std::vector<ContainerDiskLocation>>(
        [engine](ContainerStorageServicing& service, std::stop_token stop) {
            return service.allocatedLocations(engine, stop);
        },
        [engines = std::move(engines), next, done = std::move(done)](
            ContainerStorageModel& model, std::vector<ContainerDiskLocation> locations) mutable {
            const auto& engine = engines[next];
            std::int64_t bytes = 0;
            for (const auto& location : locations) bytes = saturatingAdd(bytes, location.allocatedBytes);
            const bool any = !locations.empty();
            model.m_diskLocations.modify([&](auto& map) { map[engine] = std::move(locations); });
            model.m_diskBytes.modify([&](auto& map) {
                if (any)
                    map[engine] = bytes;
                else
                    map.erase(engine);
            });
            model.measureEngines(std::move(engines), next + 1, std::move(done));
        });
}

void ContainerStorageModel::read(bool quietly) {
    if (m_work.value()) return;
    if (!quietly) m_status.set(kReadingStatus);
    m_work.set(Work::reading);
    m_error.set(std::nullopt);
    m_actionIssue.set(std::nullopt);
    if (!quietly) clearTicks();
    if (m_snapshot.value() && !(m_snapshot.value()->engine == m_engine.value())) m_snapshot.set(std::nullopt);
    const ContainerEngine engine = m_engine.value();
    onService<Attempt<ContainerStorageSnapshot>>(
        [engine](ContainerStorageServicing& service, std::stop_token stop) {
            return attempt([&] {
                if (service.cleaning(stop)) throw ContainerStorageError(kWaitForCleanup);
                return service.readSnapshot(engine, stop);
            });
        },
        [engine](ContainerStorageModel& model, Attempt<ContainerStorageSnapshot> result) {
            model.finishRead(engine, result.value, result.failure);
        });
}

void ContainerStorageModel::finishRead(const ContainerEngine& engine,
                                       const std::optional<ContainerStorageSnapshot>& result,
                                       const std::string& failure) {
    auto end = [self = shared_from_this(), engine] { self->endRead(engine); };
    const bool stillSelected = m_engine.value() == engine;
    if (result) {
        m_cachedSnapshots[engine.id()] = *result;
        m_localData.modify([&](auto& local) {
            if (result->onThisComputer)
                local[engine.id()] = LocalData{result->dataRoot, result->countedBytes()};
            else
                local.erase(engine.id());
        });
        if (stillSelected) {
            if (isRefreshing()) keepTicks(*result);
            m_snapshot.set(*result);
            // A review of the analysis this one replaced could no longer run: it closes.
            if (m_plan.value() && !(m_plan.value()->snapshot().id == result->id)) m_plan.set(std::nullopt);
        }
        refreshDiskSizes(std::move(end));
        return;
    }
    m_cachedSnapshots.erase(engine.id());
    if (stillSelected) {
        m_error.set(failure);
        m_snapshot.set(std::nullopt);
        m_plan.set(std::nullopt);
    }
    probeAvailability(engine, [self = shared_from_this(), engine, end = std::move(end)](
                                  ContainerEngineAvailability state) mutable {
        self->m_availability.modify([&](auto& availability) { availability[engine.id()] = state; });
        self->refreshDiskSizes(std::move(end));
    });
}

void ContainerStorageModel::endRead(const ContainerEngine& engine) {
    m_status.set(std::nullopt);
    m_work.set(std::nullopt);
    // The person switched engines meanwhile: the new one gets its own read.
    if (!(m_engine.value() == engine)) analyzeIfReady();
}

void ContainerStorageModel::analyzeIfReady() {
    if (!analyzesOnOpen || m_plan.value() || m_error.value() || m_work.value()) return;
    const auto state = m_availability->find(m_engine->id());
    if (state == m_availability->end() || state->second != ContainerEngineAvailability::running) return;
    const auto& snapshot = m_snapshot.value();
    if (snapshot && snapshot->engine == m_engine.value()) {
        if (m_clock->now() - snapshot->date >= kStaleAnalysis) read(true);
        return;
    }
    read(false);
}

void ContainerStorageModel::reviewLeftover(const ContainerEngine& engine) {
    if (m_work.value() || !m_leftoverEngines->count(engine.id())) return;
    m_actionIssue.set(std::nullopt);
    onService<Attempt<LeftoverDiskRemoval>>(
        [engine](ContainerStorageServicing& service, std::stop_token stop) {
            return attempt([&] { return service.leftoverDisks(engine, stop); });
        },
        [](ContainerStorageModel& model, Attempt<LeftoverDiskRemoval> result) {
            if (result.value)
                model.m_leftoverPlan.set(std::move(result.value));
            else
                model.m_actionIssue.set(
                    ContainerActionIssue{"The review didn\u2019t open", result.failure, ContainerActionIssue::Retry::none});
        });
}

void ContainerStorageModel::trashLeftover(const LeftoverDiskRemoval& reviewed) {
    // A copy: the caller may pass the model's own leftoverPlan, cleared below.
    const LeftoverDiskRemoval plan = reviewed;
    if (m_work.value() || !m_leftoverPlan.value() || !(m_leftoverPlan.value()->id == plan.id)) return;
    const std::string& name = plan.engine.rawValue;
    auto refuse = [&](std::string message) {
        m_leftoverPlan.set(std::nullopt);
        m_actionIssue.set(ContainerActionIssue{kNothingMoved, std::move(message), ContainerActionIssue::Retry::none});
    };
    if (m_clock->now() - plan.date >= kLeftoverReviewAge)
        return refuse("This review is more than 15 minutes old. Review it again.");
    if (const auto bundle = plan.engine.applicationBundleID(); bundle && appInstalled(*bundle))
        return refuse(name + " is installed again, so its disk is in use.");

    m_leftoverPlan.set(std::nullopt);
    m_leftoverOutcome.set(std::nullopt);
    m_actionIssue.set(std::nullopt);
    m_status.set("Moving " + name + "\u2019s disk image to Trash\u2026");
    m_work.set(Work::cleaning);
    std::function<void()> changeOver;
    if (onDiskChangeStarting) {
        std::vector<std::string> paths;
        for (const auto& disk : plan.disks) paths.push_back(disk.path);
        changeOver = onDiskChangeStarting(paths);
    }
    onService<LeftoverDiskOutcome>(
        [plan](ContainerStorageServicing& service, std::stop_token stop) {
            return service.trashLeftoverDisks(plan, stop);
        },
        [plan, changeOver = std::move(changeOver)](ContainerStorageModel& model, LeftoverDiskOutcome outcome) mutable {
            model.finishTrash(plan, outcome, std::move(changeOver));
        });
}

void ContainerStorageModel::finishTrash(const LeftoverDiskRemoval& plan, const LeftoverDiskOutcome& outcome,
                                        std::function<void()> changeOver) {
    const std::string& name = plan.engine.rawValue;
    if (!outcome.moved.empty()) {
        std::vector<DiskMapMove> moves;
        std::vector<TrashedItem> trashed;
        std::int64_t bytes = 0;
        for (const auto& disk : outcome.moved) {
            const auto landed = outcome.trashedPaths.find(disk.path);
            std::optional<std::string> to;
            if (landed != outcome.trashedPaths.end()) {
                to = landed->second;
                trashed.push_back({name + " disk (" + lastComponent(disk.path) + ")", disk.path, landed->second});
            }
            moves.push_back({disk.path, to, disk.allocatedBytes});
            bytes = saturatingAdd(bytes, disk.allocatedBytes);
        }
        if (onDiskChange) onDiskChange(moves);
        if (onTrashed) onTrashed(trashed);
        m_leftoverOutcome.set(SharedFormatters::shared().bytes(bytes) + " from " + name +
                              " is in the Trash. Empty the Trash to free the space; until then you can put it back "
                              "from History.");
    }
    if (!outcome.issues.empty())
        m_actionIssue.set(ContainerActionIssue{outcome.moved.empty() ? kNothingMoved : "Some files were kept",
                                               joined(outcome.issues), ContainerActionIssue::Retry::none});
    refreshDiskSizes([self = shared_from_this(), changeOver = std::move(changeOver)] {
        self->m_status.set(std::nullopt);
        self->m_work.set(std::nullopt);
        if (changeOver) changeOver();
    });
}

std::optional<std::string> ContainerStorageModel::applicationURL() const {
    const auto bundle = m_engine->applicationBundleID();
    if (!bundle) return std::nullopt;
    auto urls = m_apps.applicationURLs(*bundle);
    if (urls.empty()) return std::nullopt;
    return std::move(urls.front());
}

void ContainerStorageModel::openEngineApplication() {
    const auto url = applicationURL();
    if (!url) return;
    m_workspace.launchApplication(*url);
    m_watchAlarm.cancel();
    m_watchGeneration.advance();
    m_watchRunning = true;
    armWatch(m_engine.value(), m_watchGeneration.mark(), 0);
}

void ContainerStorageModel::armWatch(ContainerEngine engine, Generation::Mark started, int probesDone) {
    // The watch holds the model only through its steps while it waits.
    auto probe = m_steps.answer(m_watchGeneration, [this, engine, started, probesDone] {
        const Probe probeNow = probeAvailability;
        probeNow(engine, m_steps.answer([this, engine, started, probesDone](ContainerEngineAvailability state) {
            m_availability.modify([&](auto& availability) { availability[engine.id()] = state; });
            if (!started.isCurrent()) return;
            if (state == ContainerEngineAvailability::running || probesDone + 1 >= kWatchProbes) {
                m_watchRunning = false;
                return;
            }
            armWatch(engine, started, probesDone + 1);
        }));
    });
    m_watchAlarm = MainThreadAlarm::after(m_executor, m_clock, kWatchInterval, std::move(probe), m_alarms);
}

bool ContainerStorageModel::isOrbStackSelected() const { return m_engine.value() == orbStack(); }

void ContainerStorageModel::startOrbStack() {
    if (m_work.value() || !isOrbStackSelected()) return;
    m_status.set("Starting OrbStack\u2026");
    m_work.set(Work::startingOrStopping);
    m_error.set(std::nullopt);
    m_actionIssue.set(std::nullopt);
    struct Started {
        Attempt<bool> start;
        bool owns = false;
    };
    onService<Started>(
        [](ContainerStorageServicing& service, std::stop_token stop) {
            Started started{attempt([&] {
                service.startOrbStack(stop);
                return true;
            })};
            started.owns = service.ownsOrbStackStart(stop);  // copied whether or not the start worked
            return started;
        },
        [](ContainerStorageModel& model, Started started) {
            if (!started.start.value)
                model.m_actionIssue.set(ContainerActionIssue{"OrbStack didn\u2019t start", started.start.failure,
                                                             ContainerActionIssue::Retry::none});
            model.m_startedOrbStack.set(started.owns);
            model.m_status.set(std::nullopt);
            model.m_work.set(std::nullopt);
            if (started.start.value && model.isOrbStackSelected()) model.read(false);
        });
}

void ContainerStorageModel::stopOrbStack() {
    if (m_work.value() || !m_startedOrbStack.value()) return;
    m_status.set("Stopping OrbStack\u2026");
    m_work.set(Work::startingOrStopping);
    m_actionIssue.set(std::nullopt);
    onService<Attempt<bool>>(
        [](ContainerStorageServicing& service, std::stop_token stop) {
            return attempt([&] {
                service.stopOrbStack(stop);
                return true;
            });
        },
        [](ContainerStorageModel& model, Attempt<bool> stopped) {
            if (stopped.value) {
                model.m_startedOrbStack.set(false);
                model.m_cachedSnapshots.erase(orbStack().id());
            } else {
                model.m_actionIssue.set(ContainerActionIssue{"OrbStack couldn\u2019t be stopped", stopped.failure,
                                                             ContainerActionIssue::Retry::none});
            }
            model.m_status.set(std::nullopt);
            model.m_work.set(std::nullopt);
            model.resetSelection();
            model.refreshDiskSizes();
        });
}

std::shared_ptr<TaskCompletion> ContainerStorageModel::finishingWork(double upToSeconds) {
    std::vector<std::shared_ptr<TaskCompletion>> held;
    if (cleanupTask) held.push_back(cleanupTask);
    if (auto removal = m_virtualMachines->removalTask()) held.push_back(std::move(removal));
    if (held.empty()) return nullptr;
    // One completion for all of them, awaited in turn.
    auto all = std::make_shared<TaskCompletion>(m_executor);
    auto step = std::make_shared<std::function<void(std::size_t)>>();
    *step = [held, all, weakStep = std::weak_ptr<std::function<void(std::size_t)>>(step)](std::size_t next) {
        if (next >= held.size()) return all->finish();
        auto again = weakStep.lock();
        if (!again) return;
        held[next]->whenFinished([again, next] { (*again)(next + 1); });
    };
    (*step)(0);
    return wait(all, upToSeconds, m_executor, m_clock);
}

std::shared_ptr<TaskCompletion> ContainerStorageModel::wait(const std::shared_ptr<TaskCompletion>& task,
                                                            double upToSeconds,
                                                            const std::shared_ptr<MainExecutor>& executor,
                                                            const std::shared_ptr<Clock>& clock) {
    struct Waiter {
        std::shared_ptr<TaskCompletion> result;
        MainThreadAlarm timer;
    };
    auto waiter = std::make_shared<Waiter>();
    waiter->result = std::make_shared<TaskCompletion>(executor);
    // The task's waiting list owns the waiter; the timer only looks at it.
    waiter->timer = MainThreadAlarm::after(executor, clock, upToSeconds, [weak = std::weak_ptr<Waiter>(waiter)] {
        if (auto w = weak.lock()) w->result->finish();
    });
    auto result = waiter->result;
    task->whenFinished([waiter] {
        waiter->timer.cancel();
        waiter->result->finish();
    });
    return result;
}

// ---- Review and execution ----

void ContainerStorageModel::review() {
    const auto& snapshot = m_snapshot.value();
    if (m_work.value() || !snapshot || !(snapshot->engine == m_engine.value())) return;
    m_actionIssue.set(std::nullopt);
    const auto part = returnablePart();
    const bool returnSpace = m_returnEmptySpace.value() && part && part->bytes > 0;
    try {
        m_plan.set(ContainerCleanupPlan(*snapshot, m_selectedRepositories.value(), m_includeUnusedImages.value(),
                                        m_includeBuildCache.value(), m_selectedVolumes.value(), returnSpace,
                                        emptySpaceBytes(), *m_clock));
    } catch (const ContainerStorageError& error) {
        const bool stale = m_clock->now() - snapshot->date >= ContainerCleanupPlan::kMaximumAge;
        m_actionIssue.set(ContainerActionIssue{kReviewNotOpened, ContainerStorageServicing::describe(error),
                                               stale ? ContainerActionIssue::Retry::analyze
                                                     : ContainerActionIssue::Retry::none});
    }
}

void ContainerStorageModel::execute(const ContainerCleanupPlan& reviewed) {
    if (m_work.value() || !m_plan.value() || !(m_plan.value()->id() == reviewed.id())) return;
    if (!m_snapshot.value() || !(m_snapshot.value()->id == reviewed.snapshot().id)) return;
    // A copy: the caller may pass the model's own plan, cleared by the run.
    ContainerCleanupPlan plan = reviewed;
    m_status.set(kCheckingReview);
    m_work.set(Work::cleaning);
    m_error.set(std::nullopt);
    m_actionIssue.set(std::nullopt);
    cleanupTask = std::make_shared<TaskCompletion>(m_executor);
    m_tasks.launch([self = shared_from_this(), plan = std::move(plan)](std::stop_token stop) mutable {
        runCleanup(std::move(self), plan, std::move(stop));
    });
}

void ContainerStorageModel::storeCheckpoint(const ContainerCleanupReceipt& receipt) {
    if (!m_defaults) return;
    std::optional<std::string> encoded;
    try {
        encoded = ContainerStoredJson::encode(receipt);
    } catch (const std::exception&) {
        return;  // a text JSON cannot carry: no checkpoint, as with no defaults
    }
    m_defaults->setData(ContainerCleanupReceipt::kUnfinishedKey, std::move(*encoded));
}

void ContainerStorageModel::runCleanup(std::shared_ptr<ContainerStorageModel> self, const ContainerCleanupPlan& plan,
                                       std::stop_token stop) {
    const std::shared_ptr<ContainerStorageServicing> service = self->m_service;
    const std::shared_ptr<MainExecutor> executor = self->m_executor;
    const std::weak_ptr<ContainerStorageModel> weak = self;
    ContainerStorageModel* const model = self.get();  // alive while `self` is held
    const ContainerEngine& engine = plan.snapshot().engine;

    runOnMain(*executor, [model] { model->m_plan.set(std::nullopt); });
    const ContainerStorageServicing::ProgressCallback progress = [weak, executor](const std::string& text) {
        runOnMain(*executor, [weak, &text] {
            if (auto shown = weak.lock()) shown->m_status.set(text);
        });
    };
    using Checkpoint = ContainerStorageServicing::CheckpointCallback;
    const Checkpoint checkpoint = [weak, executor](const ContainerCleanupReceipt& receipt) {
        runOnMain(*executor, [weak, &receipt] {
            if (auto kept = weak.lock()) kept->storeCheckpoint(receipt);
        });
    };
    ContainerCleanupReceipt receipt = service->cleanup(plan, progress, checkpoint, stop);

    bool stopsOrbStack = false;
    runOnMain(*executor, [model, &engine, &stopsOrbStack] {
        stopsOrbStack = model->m_startedOrbStack.value() && engine == orbStack();
        if (stopsOrbStack) model->m_status.set(kRestoringOrbStack);
    });
    if (stopsOrbStack) {
        const auto stopped = attempt([&] {
            service->stopOrbStack(stop);
            return true;
        });
        if (stopped.value)
            runOnMain(*executor, [model] { model->m_startedOrbStack.set(false); });
        else
            receipt.issues.push_back(stopped.failure);
    }
    receipt.afterAllocated = service->allocatedBytes(engine, stop);

    awaitOnMain(*executor, [model, &receipt](std::function<void()> done) {
        model->save(receipt);
        model->clearTicks();
        model->m_status.set(kReadingStatus);
        model->refreshDiskSizes(std::move(done));
    });

    // The last step also lets go of the model, on the main thread.
    executor->post([self = std::move(self), engine, returnsEmptySpace = plan.returnsEmptySpace(),
                    needsReview = !receipt.issues.empty()] {
        if (returnsEmptySpace) self->m_virtualMachines->analyze();
        self->m_status.set(std::nullopt);
        self->m_work.set(std::nullopt);
        if (self->m_announcer)
            self->m_announcer->announce(needsReview ? kCleanupNeedsReview : kCleanupComplete,
                                        AnnouncementPriority::medium);
        const auto state = self->m_availability->find(self->m_engine->id());
        if (self->analyzesOnOpen && state != self->m_availability->end() &&
            state->second == ContainerEngineAvailability::running) {
            self->read(false);
        } else {
            self->m_snapshot.set(std::nullopt);
            self->m_cachedSnapshots.erase(engine.id());
        }
        if (auto task = std::exchange(self->cleanupTask, nullptr)) task->finish();
    });
}

void ContainerStorageModel::restoreRegistry(const StoppedRegistry& shown) {
    const auto& snapshot = m_snapshot.value();
    if (m_work.value() || !snapshot || !(snapshot->engine == m_engine.value())) return;
    const StoppedRegistry registry = shown;  // may point into the snapshot
    m_status.set(registry.needsStart ? "Starting " + registry.name + "\u2026"
                                     : "Restoring " + registry.name + "\u2019s restart setting\u2026");
    m_work.set(Work::startingOrStopping);
    m_actionIssue.set(std::nullopt);
    const ContainerEngine engine = m_engine.value();
    onService<Attempt<bool>>(
        [registry, engine](ContainerStorageServicing& service, std::stop_token stop) {
            return attempt([&] {
                service.restoreRegistry(registry, engine, stop);
                return true;
            });
        },
        [name = registry.name, engine](ContainerStorageModel& model, Attempt<bool> restored) {
            model.m_status.set(std::nullopt);
            model.m_work.set(std::nullopt);
            if (model.m_engine.value() == engine) model.read(false);
            // After the read has started: it clears the issue it finds.
            if (!restored.value)
                model.m_actionIssue.set(ContainerActionIssue{name + " wasn\u2019t restored", restored.failure,
                                                             ContainerActionIssue::Retry::none});
        });
}

}  // namespace dravik
