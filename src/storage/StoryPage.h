#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "platform/Date.h"
#include "storage/StoryPagePresentation.h"

namespace dravik {

class FileProbe;
class StoryPort;
class Workspace;

// The Story page without its widgets: its state, its presentation and the
// handlers of what the person does on it. Every action writes the page's
// state or calls the model; the page is presented again afterwards.
//
// Threads and ownership: main thread only. The model, the workspace and the
// probe outlive the page.
class StoryPage {
public:
    StoryPage(std::shared_ptr<StoryPort> model, Workspace& workspace, const FileProbe& probe, std::string home,
              std::optional<std::string> rewoundTo = std::nullopt);

    const StoryPageState& state() const { return m_state; }
    StoryPagePresentation present();

    // --- Page actions -----------------------------------------------------------
    // The empty state's "Scan <volume>": only after the volume passes its check.
    void scan();
    void stopScan();
    void openSettings();
    // The hero's "Update"/"Map storage" and the stale-map notice's update.
    void updateMap();
    void makeRoom(std::int64_t targetBytes);
    // The chart, the step buttons and "Back to now" (absent).
    void select(std::optional<std::string> pointID);
    // A new range forgets the selected point.
    void setRange(StoryTimelineRange range);
    void setScope(StoryChangeScope scope);
    void toggleShowMore();
    void openCleanup();
    // The card's "Add to cleanup": every unique safe candidate still on disk.
    void addSafe(const std::vector<ScanCandidate>& candidates);

    // --- Row actions (each re-checks the row's item first) ----------------------
    void perform(StoryRowAction action, const StoryChangeRowPresentation& row);
    void reveal(const std::string& path);
    void openInExplore(const std::string& path);

    // --- Reactions ----------------------------------------------------------------
    void shown(Date now = Date::now());
    void becameActive(Date now = Date::now());
    // After a publication of the model: a new volume forgets the selection.
    void changed();

    [[nodiscard]] Observation observeState(std::function<void()> changed) const {
        return m_stateChanges.observe([changed = std::move(changed)](const std::uint64_t&) { changed(); });
    }

private:
    void publishState();
    std::vector<ScanCandidate> stillOnDisk(const std::vector<ScanCandidate>& candidates) const;

    std::shared_ptr<StoryPort> m_model;
    Workspace& m_workspace;
    const FileProbe& m_probe;
    std::string m_home;
    StoryPageState m_state;
    std::string m_volumeID;
    Observable<std::uint64_t> m_stateChanges{0};
};

}  // namespace dravik
