#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "containers/ContainerActivity.h"
#include "containers/ContainerDiskBreakdown.h"
#include "containers/ContainerEngineWatch.h"
#include "containers/ContainerModelSteps.h"
#include "core/Observable.h"

namespace dravik {

class Clock;

// The analysis of the selected engine and what the person ticked in it:
// reading it (loudly or quietly), the last good analysis of each engine,
// switching engines, the ticks and what they add up to, and starting or
// stopping OrbStack to analyze it.
//
// Threads: main thread only; no method blocks. A read, a start and a stop
// are chains of service calls on workers of the model's group, each result
// posted back through the main executor with the engine the chain began
// for; a chain holds the whole model until its last step.
class ContainerAnalysis {
public:
    static constexpr const char* kReadingStatus = "Reading container storage\u2026";
    static constexpr const char* kWaitForCleanup = "Wait for container cleanup to finish.";
    static constexpr double kStaleAnalysis = 120;  // seconds before a quiet refresh

    ContainerAnalysis(const ContainerServiceSteps& calls, std::shared_ptr<Clock> clock, ContainerActivity& activity,
                      ContainerEngineWatch& engines);
    ContainerAnalysis(const ContainerAnalysis&) = delete;
    ContainerAnalysis& operator=(const ContainerAnalysis&) = delete;

    const Observable<std::optional<ContainerStorageSnapshot>>& snapshot() const { return m_snapshot; }
    // The last good analysis of each engine, by engine id.
    const std::map<std::string, ContainerStorageSnapshot>& cachedSnapshots() const { return m_cachedSnapshots; }
    const Observable<std::map<std::string, std::set<std::string>>>& selectedRepositories() const {
        return m_selectedRepositories;
    }
    const Observable<bool>& includeUnusedImages() const { return m_includeUnusedImages; }
    const Observable<bool>& includeBuildCache() const { return m_includeBuildCache; }
    const Observable<bool>& returnEmptySpace() const { return m_returnEmptySpace; }
    const Observable<std::set<std::string>>& selectedVolumes() const { return m_selectedVolumes; }
    // Whether Dravik started OrbStack (and so stops it again after a cleanup).
    const Observable<bool>& startedOrbStack() const { return m_startedOrbStack; }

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

    int selectedCount() const;
    std::optional<ContainerDiskBreakdown::Part> returnablePart() const;
    std::int64_t emptySpaceBytes() const;
    std::int64_t selectedEstimate() const;

    // Reads the selected engine (quietly: no status line, ticks kept where
    // their targets remain). Returns at once.
    void read(bool quietly);
    // Reads when the selected engine runs and its analysis is missing or stale.
    void analyzeIfReady();
    // When false, analyzeIfReady() does nothing (tests that start reads themselves).
    bool analyzesOnOpen() const { return m_analyzesOnOpen; }
    void setAnalyzesOnOpen(bool on) { m_analyzesOnOpen = on; }
    void startOrbStack();
    void stopOrbStack();

    // For the cleanup: shows no analysis and forgets the engine's last one.
    void forget(const ContainerEngine& engine);
    void setStartedOrbStack(bool started) { m_startedOrbStack.set(started); }

private:
    bool isOrbStackSelected() const;
    void finishRead(const ContainerEngine& engine, const std::optional<ContainerStorageSnapshot>& result,
                    const std::string& failure);
    void endRead(const ContainerEngine& engine);

    const ContainerServiceSteps& m_calls;
    std::shared_ptr<Clock> m_clock;
    ContainerActivity& m_activity;
    ContainerEngineWatch& m_engines;
    bool m_analyzesOnOpen = true;

    Observable<std::optional<ContainerStorageSnapshot>> m_snapshot;
    std::map<std::string, ContainerStorageSnapshot> m_cachedSnapshots;
    Observable<std::map<std::string, std::set<std::string>>> m_selectedRepositories;
    Observable<bool> m_includeUnusedImages{false};
    Observable<bool> m_includeBuildCache{false};
    Observable<bool> m_returnEmptySpace{false};
    Observable<std::set<std::string>> m_selectedVolumes;
    Observable<bool> m_startedOrbStack{false};
};

}  // namespace dravik
