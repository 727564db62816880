/*
 * Reads a container engine's storage, keeps the ticks for a cleanup, and starts and stops
 * OrbStack. read(), startOrbStack() and stopOrbStack() return at once if work is under way;
 * otherwise they set the shared activity's work, hand a service call to m_calls and end the work
 * from its callback. A read passes through finishRead(), which caches the snapshot under its
 * engine but shows it only if that engine is still selected, and then endRead(). Counts and
 * estimates are worked out on demand from the ticks and the shown snapshot.
 */
#include "containers/ContainerAnalysis.h"

#include <utility>

#include "containers/ContainerStorageError.h"
#include "core/Saturating.h"
#include "platform/Clock.h"

namespace dravik {

using containermodel::Attempt;
using containermodel::attempt;
using containermodel::orbStack;
using Work = ContainerActivity::Work;

ContainerAnalysis::ContainerAnalysis(const ContainerServiceSteps& calls, std::shared_ptr<Clock> clock,
                                     ContainerActivity& activity, ContainerEngineWatch& engines)
    : m_calls(calls), m_clock(std::move(clock)), m_activity(activity), m_engines(engines) {}

void ContainerAnalysis::setSelectedRepositories(std::map<std::string, std::set<std::string>> repositories) {
    m_selectedRepositories.set(std::move(repositories));
}

// Replaces the ticks of one registry and leaves the others alone. An empty set stays as an entry,
// which adds nothing to selectedCount().
void ContainerAnalysis::setRepositoryTicks(const std::string& registryContainerID, std::set<std::string> names) {
    m_selectedRepositories.modify([&](auto& ticks) { ticks[registryContainerID] = std::move(names); });
}

// Tells whether the engine is the selected one afterwards. While a cleanup, start or stop runs,
// another engine is refused with false, but the one already selected still gives true. A running
// read does not prevent the switch.
bool ContainerAnalysis::select(const ContainerEngine& engine) {
    if (!m_activity.locksEngine() && !(engine == m_engines.engine().value())) {
        m_engines.setEngine(engine);
        changeEngine();
        return true;
    }
    return engine == m_engines.engine().value();
}

void ContainerAnalysis::changeEngine() {
    // Comes first because the status below depends on the snapshot it leaves: with a cached one on
    // show the running read turns quiet, without one the reading status appears.
    resetSelection();
    // A read of the engine left behind goes on; its result is only cached.
    if (m_activity.work().value() == Work::reading)
        m_activity.status().set(m_snapshot.value() ? std::nullopt : std::optional<std::string>(kReadingStatus));
    m_activity.plan().set(std::nullopt);
    m_activity.error().set(std::nullopt);
    m_activity.actionIssue().set(std::nullopt);
}

// Shows the cached snapshot of the selected engine if that engine is known to be running,
// otherwise none. The ticks go either way, as they belonged to what was shown before.
void ContainerAnalysis::resetSelection() {
    const auto& id = m_engines.engine()->id();
    const auto& availability = m_engines.availability();
    const auto state = availability->find(id);
    std::optional<ContainerStorageSnapshot> shown;
    if (state != availability->end() && state->second == ContainerEngineAvailability::running) {
        if (auto cached = m_cachedSnapshots.find(id); cached != m_cachedSnapshots.end()) shown = cached->second;
    }
    m_snapshot.set(std::move(shown));
    clearTicks();
}

void ContainerAnalysis::clearTicks() {
    m_selectedRepositories.set({});
    m_includeUnusedImages.set(false);
    m_includeBuildCache.set(false);
    m_selectedVolumes.set({});
    m_returnEmptySpace.set(false);
}

// Narrows the ticks to what the new snapshot still has. With repositories a and b ticked in one
// registry, and b now without manifests, a stays; if neither stays, the registry's entry goes too.
// The choice to return empty space is left as it was.
void ContainerAnalysis::keepTicks(const ContainerStorageSnapshot& snapshot) {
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

// Finds the first part that is freed or unaccounted space, from a snapshot of the selected engine.
// Its callers treat the kinds differently: selectedCount() accepts both, while emptySpaceBytes()
// and selectedEstimate() give an amount for freed space alone.
std::optional<ContainerDiskBreakdown::Part> ContainerAnalysis::returnablePart() const {
    const auto& snapshot = m_snapshot.value();
    if (!snapshot || !(snapshot->engine == m_engines.engine().value())) return std::nullopt;
    const auto breakdown = ContainerDiskBreakdown::make(*snapshot, m_engines.engineDiskBytes());
    if (!breakdown) return std::nullopt;
    for (const auto& part : breakdown->parts)
        if (part.kind == ContainerDiskBreakdown::Kind::freed || part.kind == ContainerDiskBreakdown::Kind::unaccounted)
            return part;
    return std::nullopt;
}

std::int64_t ContainerAnalysis::emptySpaceBytes() const {
    const auto part = returnablePart();
    return part && part->kind == ContainerDiskBreakdown::Kind::freed ? part->bytes : 0;
}

// Repositories, unused images and volumes count one by one, the build cache and the empty space as
// one each. Three repositories, four unused images, the cache, one volume and the empty space make
// 10.
int ContainerAnalysis::selectedCount() const {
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

std::int64_t ContainerAnalysis::selectedEstimate() const {
    const auto& snapshot = m_snapshot.value();
    if (!snapshot) return 0;
    std::int64_t total = m_includeBuildCache.value() ? snapshot->buildCacheBytes : 0;
    if (m_includeUnusedImages.value()) {
        // Summed apart so that an unknown size wipes out the images alone: with 500 bytes of build
        // cache, one image of 300 and one unknown, the total so far is 500. Images used by
        // containers are passed over before their size is looked at.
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
    // A ticked volume of 900 bytes with 200 bytes of ticked repositories on it adds 900, not 1100.
    // A registry without ticks is asked with the empty set.
    for (const auto& registry : snapshot->registries) {
        if (volumes.count(registry.volume)) continue;  // counted with its volume
        const auto ticked = m_selectedRepositories->find(registry.container.id);
        total = saturatingAdd(total,
                              registry.exclusiveBytes(ticked == m_selectedRepositories->end() ? none : ticked->second));
    }
    if (!volumes.empty())
        for (const auto& volume : snapshot->volumes)
            if (volumes.count(volume.name)) total = saturatingAdd(total, volume.bytes);
    // Unaccounted space adds nothing here although selectedCount() counts it, so one ticked item
    // can come with an estimate of 0.
    if (m_returnEmptySpace.value()) {
        const auto part = returnablePart();
        if (part && part->bytes > 0 && part->kind == ContainerDiskBreakdown::Kind::freed)
            total = saturatingAdd(total, part->bytes);
    }
    return total;
}

void ContainerAnalysis::forget(const ContainerEngine& engine) {
    m_snapshot.set(std::nullopt);
    m_cachedSnapshots.erase(engine.id());
}

void ContainerAnalysis::read(bool quietly) {
    if (m_activity.work().value()) return;
    // Set before the work, because isRefreshing() takes a read without a status for a quiet one.
    // The other order would briefly present a full read as quiet.
    if (!quietly) m_activity.status().set(kReadingStatus);
    m_activity.work().set(Work::reading);
    m_activity.error().set(std::nullopt);
    m_activity.actionIssue().set(std::nullopt);
    if (!quietly) clearTicks();
    // Copied, since another engine may be selected while the read runs; finishRead() compares this
    // copy with the selection.
    const ContainerEngine engine = m_engines.engine().value();
    if (m_snapshot.value() && !(m_snapshot.value()->engine == engine)) m_snapshot.set(std::nullopt);
    m_calls.run<Attempt<ContainerStorageSnapshot>>(
        [engine](ContainerStorageServicing& service, std::stop_token stop) {
            return attempt([&] {
                if (service.cleaning(stop)) throw ContainerStorageError(kWaitForCleanup);
                return service.readSnapshot(engine, stop);
            });
        },
        [this, engine](Attempt<ContainerStorageSnapshot> result) { finishRead(engine, result.value, result.failure); });
}

void ContainerAnalysis::finishRead(const ContainerEngine& engine,
                                   const std::optional<ContainerStorageSnapshot>& result, const std::string& failure) {
    // Passed on instead of called here, so the work stays set while the disk sizes are refreshed
    // and no other read starts in between.
    auto end = [keep = m_calls.hold().keep(), this, engine] { endRead(engine); };
    const bool stillSelected = m_engines.engine().value() == engine;
    if (result) {
        m_cachedSnapshots[engine.id()] = *result;
        m_engines.setLocalData(engine, result->onThisComputer ? std::optional(ContainerEngineWatch::LocalData{
                                                                    result->dataRoot, result->countedBytes()})
                                                              : std::nullopt);
        if (stillSelected) {
            // Done before the snapshot is replaced, so that a ticked volume which no longer exists
            // is not counted against the new one.
            if (m_activity.isRefreshing()) keepTicks(*result);
            m_snapshot.set(*result);
            // A review of the analysis this one replaced could no longer run: it closes.
            auto& plan = m_activity.plan();
            if (plan.value() && !(plan.value()->snapshot().id == result->id)) plan.set(std::nullopt);
        }
        m_engines.refreshDiskSizes(std::move(end));
        return;
    }
    m_cachedSnapshots.erase(engine.id());
    if (stillSelected) {
        // While an error stands, analyzeIfReady() starts nothing, so a failing engine is not read
        // again and again. An explicit read() or a change of engine clears it.
        m_activity.error().set(failure);
        m_snapshot.set(std::nullopt);
        m_activity.plan().set(std::nullopt);
    }
    // A failed read may mean the engine has stopped, so its availability is asked for again before
    // the sizes. The lambda is mutable because it moves end out of its capture.
    m_engines.probe()(engine, [keep = m_calls.hold().keep(), this, engine,
                               end = std::move(end)](ContainerEngineAvailability state) mutable {
        m_engines.setAvailability(engine, state);
        m_engines.refreshDiskSizes(std::move(end));
    });
}

void ContainerAnalysis::endRead(const ContainerEngine& engine) {
    // Has to come first, as analyzeIfReady() returns while work is set.
    m_activity.endWork();
    // The person switched engines meanwhile: the new one gets its own read.
    if (!(m_engines.engine().value() == engine)) analyzeIfReady();
}

// Leaves a fresh snapshot alone, renews a stale one quietly and does a full read when there is
// none. A snapshot exactly kStaleAnalysis old counts as stale. An open review holds reading back,
// as a new snapshot could close it.
void ContainerAnalysis::analyzeIfReady() {
    if (!m_analyzesOnOpen || m_activity.plan().value() || m_activity.error().value() || m_activity.work().value())
        return;
    const auto& availability = m_engines.availability();
    const auto state = availability->find(m_engines.engine()->id());
    if (state == availability->end() || state->second != ContainerEngineAvailability::running) return;
    const auto& snapshot = m_snapshot.value();
    if (snapshot && snapshot->engine == m_engines.engine().value()) {
        if (m_clock->now() - snapshot->date >= kStaleAnalysis) read(true);
        return;
    }
    read(false);
}

bool ContainerAnalysis::isOrbStackSelected() const { return m_engines.engine().value() == orbStack(); }

void ContainerAnalysis::startOrbStack() {
    if (m_activity.work().value() || !isOrbStackSelected()) return;
    m_activity.status().set("Starting OrbStack\u2026");
    m_activity.work().set(Work::startingOrStopping);
    m_activity.error().set(std::nullopt);
    m_activity.actionIssue().set(std::nullopt);
    struct Started {
        Attempt<bool> start;
        bool owns = false;
    };
    m_calls.run<Started>(
        [](ContainerStorageServicing& service, std::stop_token stop) {
            Started started{attempt([&] {
                service.startOrbStack(stop);
                return true;
            })};
            started.owns = service.ownsOrbStackStart(stop);  // copied whether or not the start worked
            return started;
        },
        [this](Started started) {
            if (!started.start.value)
                m_activity.actionIssue().set(ContainerActionIssue{"OrbStack didn\u2019t start", started.start.failure,
                                                                  ContainerActionIssue::Retry::none});
            // Taken from the service even after a failed start, so that stopOrbStack() stays
            // possible if the service says it owns the start.
            m_startedOrbStack.set(started.owns);
            m_activity.endWork();
            if (started.start.value && isOrbStackSelected()) read(false);
        });
}

void ContainerAnalysis::stopOrbStack() {
    if (m_activity.work().value() || !m_startedOrbStack.value()) return;
    m_activity.status().set("Stopping OrbStack\u2026");
    m_activity.work().set(Work::startingOrStopping);
    m_activity.actionIssue().set(std::nullopt);
    m_calls.run<Attempt<bool>>(
        [](ContainerStorageServicing& service, std::stop_token stop) {
            return attempt([&] {
                service.stopOrbStack(stop);
                return true;
            });
        },
        [this](Attempt<bool> stopped) {
            if (stopped.value) {
                m_startedOrbStack.set(false);
                m_cachedSnapshots.erase(orbStack().id());
            } else {
                m_activity.actionIssue().set(ContainerActionIssue{"OrbStack couldn\u2019t be stopped", stopped.failure,
                                                                  ContainerActionIssue::Retry::none});
            }
            m_activity.endWork();
            // After a successful stop the cache entry is gone, so OrbStack, if selected, shows no
            // snapshot; after a failed one its cached snapshot can return. The ticks are cleared
            // in both cases.
            resetSelection();
            m_engines.refreshDiskSizes();
        });
}

}  // namespace dravik
