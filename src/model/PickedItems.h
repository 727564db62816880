#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/ScanCandidate.h"
#include "model/CleanupSelection.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ScanLifecycle.h"
#include "model/WorkingVolume.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// Items picked on the storage map or named by an agent: checked, added to
// the results at once, measured on the scanner's queue and written into the
// saved scan. The measuring also serves an app to uninstall.
//
// Threads and ownership: main thread, except the measuring, which runs one
// item after another on the environment's scanner queue; its result comes
// back through the main executor and is kept only while the results it was
// started on are still the ones shown. A path is never measured twice at once.
class PickedItems {
public:
    PickedItems(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                ScanLifecycle& scan, CleanupSelection& selection, ModelNavigation& navigation,
                ModelActivity& activity);
    PickedItems(const PickedItems&) = delete;
    PickedItems& operator=(const PickedItems&) = delete;

    // Candidates being measured after being picked from the storage map; of
    // the volume's session, so a volume change forgets them (a measuring still
    // under way then finds other results and changes none of them).
    const Observable<std::set<Uuid>>& measuringPickIDs() const { return m_volume.session().measuringPickIDs; }
    // The selectable candidate that stands for exactly this path.
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const;
    bool canPickForCleanup(const std::string& path) const;
    // Selects the path's candidate, or adds it at once with the map's size
    // and measures it.
    void pickForCleanup(const std::string& path);
    // The candidate for a path an agent names, measured and added when the
    // scan has none; `done` gets it, or the error, on the main thread.
    using AgentCandidateDone = std::function<void(std::optional<ScanCandidate>, std::exception_ptr)>;
    void agentCandidate(const std::string& path, const std::string& reason, AgentCandidateDone done);

    // Whether `path` is being measured now.
    bool isMeasuring(const std::string& path) const { return m_pickingPaths.count(path) > 0; }
    // Runs `work` on the scanner's queue with `path` marked as measured,
    // then `then` on the main thread while the model lives.
    void measure(const std::string& path, std::function<void()> work, std::function<void()> then);

private:
    bool candidateStandsFor(const ScanCandidate& candidate, const std::string& path) const;
    std::optional<ScanCandidate> existingCandidate(const std::string& path) const;
    // Why an agent's path may not be picked: the policy's own words for
    // Dravik's own folders, else what every other refusal says.
    std::string agentRefusal(const std::string& path) const;
    // The results to save: provisional picks still measuring carry the
    // map's size and no identity, so they are never saved.
    ScanSnapshot withoutProvisionalPicks() const;
    void onScannerQueue(std::function<void()> work, std::function<void()> then);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    SelectedCandidates& m_selected;
    ScanLifecycle& m_scan;
    CleanupSelection& m_selection;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
    std::set<std::string> m_pickingPaths;
    BackgroundSteps m_steps;
};

}  // namespace dravik
