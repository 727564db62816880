/*
 * Connects the Overview's state to the storage model, the map session and the container engines.
 * Actions change the selection or the expanded cards and publish that, or they send the model to
 * another section with a notice. While the page is shown, a record of watched values is compared
 * at each change to decide whether to map the volume or move the selection. Showing the page also
 * starts a refresh of container disk sizes, and a stop source and a generation number keep an
 * outdated refresh from touching the page.
 */
#include "storage/OverviewPage.h"

#include "core/PathRules.h"
#include "diskmap/DiskMapSession.h"
#include "diskmap/DiskScanPace.h"
#include "storage/ContainerDisksPort.h"
#include "storage/DiskRunwayPort.h"
#include "storage/OverviewPort.h"

namespace dravik {
OverviewPage::OverviewPage(std::shared_ptr<OverviewPort> model, std::shared_ptr<ContainerDisksPort> containers,
                           StorageAreaContext context)
    : m_model(std::move(model)),
      m_containers(std::move(containers)),
      m_context(std::move(context)),
      m_alive(std::make_shared<OverviewPage*>(this)) {
    // Every publication of the map's inventory is a new revision of it.
    m_snapshotObservation =
        m_model->diskMapSession().overviewSnapshot().observe([this](const auto&) { ++m_snapshotRevision; });
}

// The shared pointer is cleared before the stop is requested, because stop callbacks can run
// inside request_stop and a completion reached that way must already find the page gone.
OverviewPage::~OverviewPage() {
    *m_alive = nullptr;
    if (m_refreshStop) m_refreshStop->request_stop();
}

OverviewMapState OverviewPage::mapState() const {
    return OverviewMapState::of(m_model->diskMapSession(), m_snapshotRevision);
}

OverviewPagePresentation OverviewPage::present(double width, double height, Date now) {
    return dravik::present(*m_model, mapState(), *m_containers, m_state, m_cache, m_context, width, height, now);
}

const OverviewStorageInventory& OverviewPage::inventory() {
    return m_cache.inventory(*m_model, mapState(), *m_containers, m_context);
}

// The number carries no meaning of its own: observeState drops it and just calls its listener.
void OverviewPage::publishState() { m_stateChanges.set(m_stateChanges.value() + 1); }

// --- Actions -------------------------------------------------------------------------

void OverviewPage::startStorageMapIfNeeded() { map(false); }

void OverviewPage::refreshStorageMap() { map(true); }

void OverviewPage::map(bool anew) {
    const StorageVolume volume = m_model->selectedVolume();
    // A map that finishes after the model has gone records nothing.
    std::weak_ptr<OverviewPort> weak = m_model;
    // The callback captures no `this`, so it doesn't depend on the page still being there when the
    // map finishes.
    auto record = [weak](const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
        if (auto model = weak.lock()) model->recordStorageMap(map, storage);
    };
    DiskMapSession& session = m_model->diskMapSession();
    const StorageSnapshot storage{volume.total, volume.available};
    // Anew: the session forgets its map and marks the volume's saved map stale first.
    if (anew)
        session.refresh(volume, m_model->snapshot().candidates, storage, DiskScanPace::foreground(), std::move(record));
    else
        session.startIfNeeded(volume, m_model->snapshot().candidates, storage, DiskScanPace::foreground(),
                              std::move(record));
}

void OverviewPage::openLargestIfEmpty() {
    const OverviewStorageInventory& shown = inventory();
    const auto largest = largestKind(shown);
    // The selection stays while a scan runs, as the figures may still change, and also when the
    // chosen area holds bytes. Only an empty area gives way to the largest one.
    if (!largest || m_model->diskMapSession().isScanning().value()) return;
    if (shown.item(m_state.selection).bytes != 0) return;
    setSelection(*largest);
}

void OverviewPage::setSelection(OverviewStorageKind kind) {
    // Choosing the current area again returns early, so its open cards stay open and nothing is
    // published.
    if (kind == m_state.selection) return;
    m_state.selection = kind;
    m_state.expandedOwnerIDs.clear();
    publishState();
}

void OverviewPage::select(OverviewStorageKind kind) { setSelection(kind); }

void OverviewPage::toggleOwner(const std::string& ownerID) {
    // erase returns the number of IDs removed, so 0 means the card was folded and now opens.
    if (!m_state.expandedOwnerIDs.erase(ownerID)) m_state.expandedOwnerIDs.insert(ownerID);
    publishState();
}

// The selected area decides the route, not the owner: outside containers the location's path is
// focused in Explore, and inside it the owner's name picks an engine.
void OverviewPage::open(const OverviewStorageOwner& owner, const OverviewStorageOwnerDetail& detail) {
    if (m_state.selection != OverviewStorageKind::containers) {
        m_model->setExploreFocusPath(detail.path);
        m_model->setSection(AppSection::explore);
        m_model->setNotice("Opened " + detail.label + " in Explore.");
        return;
    }
    std::optional<ContainerEngine> engine;
    for (const ContainerEngine& e : m_containers->engines())
        if (e.rawValue == owner.name) {
            engine = e;
            break;
        }
    // An owner that matches no engine skips the select call and counts as switched, since there is
    // nothing to refuse. For a known engine, false means the port kept its current one, and the
    // notices below explain that.
    const bool switched = !engine || m_containers->select(*engine);
    m_model->setSection(AppSection::containers);
    if (switched) {
        m_model->setNotice("Opened " + owner.name + " container storage.");
        return;
    }
    const std::string current = m_containers->engine().rawValue;
    if (m_containers->status())
        m_model->setNotice("Opened container storage on " + current + ", which is busy. Switch to " + owner.name +
                           " there when it\u2019s done.");
    else
        m_model->setNotice("Opened container storage on " + current + ", which Dravik started. Stop OrbStack there to " +
                           "switch to " + owner.name + ".");
}

void OverviewPage::openSelectedCategory() {
    if (m_state.selection == OverviewStorageKind::containers) {
        m_model->setSection(AppSection::containers);
        return;
    }
    const auto owners = detailOwners(inventory(), m_state.selection);
    std::optional<std::string> focus;
    // The focus is the first location of the first owner listed. Without one the model gets an
    // empty focus, so a path from an earlier visit doesn't linger.
    if (!owners.empty() && !owners.front().details.empty()) focus = owners.front().details.front().path;
    m_model->setExploreFocusPath(focus);
    m_model->setSection(AppSection::explore);
    if (const auto path = m_model->exploreFocusPath())
        m_model->setNotice("Opened " + std::string(PathRules::lastComponent(*path)) + " in Explore.");
    else
        m_model->setNotice(std::nullopt);
}

void OverviewPage::makeRoom(std::int64_t goalBytes) {
    // The goal is clamped before it is stored, so the target the model receives is within the
    // runway's range.
    m_model->setRequestedMakeRoomTargetBytes(DiskRunwayPort::clampedGoal(goalBytes));
    m_model->setSection(AppSection::makeRoom);
}

void OverviewPage::openCleanup() { m_model->setSection(AppSection::clean); }

void OverviewPage::openStory() {
    m_model->setHistorySurface(HistorySurface::storageStory);
    m_model->setSection(AppSection::history);
}

// Both area actions share one handler, which looks at the selection itself to tell containers from
// other areas.
void OverviewPage::performNextStep(OverviewNextStep::Action action) {
    switch (action) {
        case OverviewNextStep::Action::openCleanup: openCleanup(); return;
        case OverviewNextStep::Action::openContainers:
        case OverviewNextStep::Action::openInExplore: openSelectedCategory(); return;
    }
}

// --- Reactions -------------------------------------------------------------------------

OverviewPage::Watched OverviewPage::watched() {
    Watched now;
    const StorageVolume volume = m_model->selectedVolume();
    // The connection state is part of the identity, so a volume that is unplugged and comes back
    // counts as a change and leads to another mapping attempt.
    now.mappingIdentity = volume.id + "|" + volume.mountPath + "|" + (volume.isConnected ? "true" : "false");
    const auto& candidates = m_model->snapshot().candidates;
    now.candidateIDs.reserve(candidates.size());
    for (const ScanCandidate& c : candidates) now.candidateIDs.push_back(c.id);
    now.largestKind = largestKind(inventory());
    now.isScanning = m_model->diskMapSession().isScanning().value();
    return now;
}

void OverviewPage::shown() {
    if (m_shown) return;
    m_shown = true;
    // The baseline is taken before mapping starts. If the start turns scanning on, the next
    // changed() sees that as a difference.
    m_watched = watched();
    startStorageMapIfNeeded();
    // The selection is adjusted on the first showing only; later showings leave the user's choice
    // alone here.
    if (!m_everShown) {
        m_everShown = true;
        openLargestIfEmpty();
    }
    // The engines' disk sizes feed the Containers & VMs owners; the port
    // publishes them, so the completion only ends the job.
    if (m_refreshStop) m_refreshStop->request_stop();
    // A stop source that was asked to stop can't be reset, so each refresh gets a new one.
    m_refreshStop.emplace();
    // The flag and the generation are set before the call, so a completion that ran at once would
    // still find them and clear the job.
    m_refreshing = true;
    const std::uint64_t generation = ++m_refreshGeneration;
    m_containers->refreshDiskSizes(m_refreshStop->get_token(), [alive = std::weak_ptr(m_alive), generation] {
        auto page = alive.lock();
        // Showing, hiding and showing again gives generations 1, 2 and 3. A completion that
        // carries 1 then returns here and leaves the running job's stop source alone.
        if (!page || !*page || (*page)->m_refreshGeneration != generation) return;
        (*page)->m_refreshing = false;
        (*page)->m_refreshStop.reset();
    });
}

void OverviewPage::hidden() {
    if (!m_shown) return;
    m_shown = false;
    if (m_refreshStop) m_refreshStop->request_stop();
    m_refreshStop.reset();
    m_refreshing = false;
    // A stop request is only a request, and the job may still complete. Raising the generation
    // makes that completion a stranger.
    ++m_refreshGeneration;
}

void OverviewPage::changed() {
    if (!m_shown) return;
    Watched now = watched();
    // Without an earlier record the new values are compared with themselves, so nothing reacts.
    const Watched before = m_watched ? *m_watched : now;
    // Stored before the reactions run, so that one which publishes and leads back here is compared
    // with the new values and doesn't repeat.
    m_watched = now;
    if (now.mappingIdentity != before.mappingIdentity || now.candidateIDs != before.candidateIDs)
        startStorageMapIfNeeded();
    // The end of a scan matters even if the largest area is the same, because openLargestIfEmpty
    // did nothing while it ran.
    if (now.largestKind != before.largestKind || now.isScanning != before.isScanning) openLargestIfEmpty();
}

}  // namespace dravik
