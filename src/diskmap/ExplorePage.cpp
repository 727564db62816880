#include "diskmap/ExplorePage.h"

#include "diskmap/DiskMapSession.h"
#include "diskmap/ExplorePort.h"

namespace dravik {

ExplorePage::ExplorePage(std::shared_ptr<ExplorePort> model)
    : m_model(std::move(model)),
      m_volumeID(m_model->selectedVolume().id),
      m_focusPath(m_model->exploreFocusPath()) {}

ExplorePagePresentation ExplorePage::present() const {
    ExplorePagePresentation p;
    const StorageVolume volume = m_model->selectedVolume();
    const bool usable = m_model->hasUsableResults();
    p.showsSwitch = usable;
    p.presentation = m_presentation;
    if (!volume.isConnected) {
        p.content = ExplorePagePresentation::Content::reconnect;
        p.emptySymbol = "externaldrive.badge.exclamationmark";
        p.emptyTitle = "Reconnect " + volume.name;
        p.emptyMessage =
            "Its last scan and receipts are preserved. Dravik will not inspect or change another volume in its place.";
    } else if (!usable) {
        p.content = ExplorePagePresentation::Content::scan;
        p.emptySymbol = "square.grid.2x2";
        p.emptyTitle = "Map storage with a scan";
        p.emptyMessage = "Explore is built from the same local, read-only inventory as cleanup.";
        p.emptyActionTitle = "Scan " + volume.name;
    } else {
        p.content = ExplorePagePresentation::Content::results;
        p.showsStoppedNotice = m_model->snapshot().status == ScanStatus::cancelled;
    }
    return p;
}

void ExplorePage::scan() {
    if (m_model->validateSelectedVolumeForRead()) m_model->beginManualScan();
}

void ExplorePage::appeared() { applyExploreFocusIfAvailable(); }

void ExplorePage::modelChanged() {
    const std::string volumeID = m_model->selectedVolume().id;
    if (volumeID != m_volumeID) {
        m_volumeID = volumeID;
        m_model->setExploreFocusPath(std::nullopt);
    }
    std::optional<std::string> focusPath = m_model->exploreFocusPath();
    if (focusPath != m_focusPath) {
        m_focusPath = std::move(focusPath);
        applyExploreFocusIfAvailable();
    }
}

void ExplorePage::applyExploreFocusIfAvailable() {
    const std::optional<std::string> path = m_model->exploreFocusPath();
    if (!path) return;
    DiskMapSession& session = m_model->diskMapSession();
    const DiskMapNode* root = session.root();
    if (!root) return;
    const DiskMapNode* node = root->node(*path);
    if (!node) return;
    const std::string id = node->id;  // the session may publish while it focuses
    m_presentation = ExplorePresentation::map;
    m_model->setExploreFocusPath(std::nullopt);
    m_focusPath.reset();
    session.focus(id);
}

}  // namespace dravik
