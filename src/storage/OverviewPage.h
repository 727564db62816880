#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "platform/Uuid.h"
#include "storage/OverviewPagePresentation.h"

namespace dravik {

class ContainerDisksPort;
class DiskMapSession;
class OverviewPort;

// The Overview page without its widgets: its state (the selected area and
// the expanded owner cards), its presentation, the handlers of its
// actions, and its reactions to being shown and to what the model, the map
// session and the container engines publish.
//
// Threads and ownership: main thread only. The model, its map session and
// the container port outlive the page. The container refresh started when
// the page shows is the page's one background job: it is cancelled, and
// its completion dropped by generation, when the page hides or goes away.
class OverviewPage {
public:
    OverviewPage(std::shared_ptr<OverviewPort> model, std::shared_ptr<ContainerDisksPort> containers,
                 StorageAreaContext context = StorageAreaContext::current());
    ~OverviewPage();
    OverviewPage(const OverviewPage&) = delete;
    OverviewPage& operator=(const OverviewPage&) = delete;

    const OverviewPageState& state() const { return m_state; }
    // The page for panels `width` wide on a page `height` tall.
    OverviewPagePresentation present(double width, double height, Date now = Date::now());
    // The inventory the page shows now.
    const OverviewStorageInventory& inventory();

    // --- Actions ------------------------------------------------------------------
    void startStorageMapIfNeeded();
    // "Map storage" / "Map again": forgets the map and reads the volume anew.
    void refreshStorageMap();
    void openLargestIfEmpty();
    // An area row; a new area folds every owner card.
    void select(OverviewStorageKind kind);
    void toggleOwner(const std::string& ownerID);
    void open(const OverviewStorageOwner& owner, const OverviewStorageOwnerDetail& detail);
    void openSelectedCategory();
    // The Disk Runway's month goal.
    void makeRoom(std::int64_t goalBytes);
    void openCleanup();
    // A change figure: the History page on the Storage Story.
    void openStory();
    // The next-step button of the detail.
    void performNextStep(OverviewNextStep::Action action);

    // --- Reactions ------------------------------------------------------------------
    void shown();
    void hidden();
    // After any publication of the model, the session or the container port:
    // compares what the reactions watch with what they saw last.
    void changed();
    bool isShown() const { return m_shown; }
    // Bumped by the container refresh jobs; a completion of an older one is dropped.
    std::uint64_t containerRefreshGeneration() const { return m_refreshGeneration; }
    bool isRefreshingContainers() const { return m_refreshing; }

    // Called after the page's own state changed.
    [[nodiscard]] Observation observeState(std::function<void()> changed) const {
        return m_stateChanges.observe([changed = std::move(changed)](const std::uint64_t&) { changed(); });
    }

private:
    struct Watched {
        std::string mappingIdentity;
        std::vector<Uuid> candidateIDs;
        std::optional<OverviewStorageKind> largestKind;
        bool isScanning = false;
    };
    OverviewMapState mapState() const;
    void map(bool anew);
    Watched watched();
    void setSelection(OverviewStorageKind kind);
    void publishState();

    std::shared_ptr<OverviewPort> m_model;
    std::shared_ptr<ContainerDisksPort> m_containers;
    StorageAreaContext m_context;
    OverviewPageState m_state;
    OverviewInventoryCache m_cache;
    std::uint64_t m_snapshotRevision = 0;
    Observation m_snapshotObservation;
    Observable<std::uint64_t> m_stateChanges{0};
    std::optional<Watched> m_watched;
    bool m_shown = false;
    bool m_everShown = false;
    bool m_refreshing = false;
    std::uint64_t m_refreshGeneration = 0;
    std::optional<std::stop_source> m_refreshStop;
    // Tells a completion that arrives after the page is gone to do nothing.
    std::shared_ptr<OverviewPage*> m_alive;
};

}  // namespace dravik
