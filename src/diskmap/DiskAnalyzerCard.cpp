/*
 * Turns the session's published presentation and the model's inputs into what the storage map card
 * shows, and turns clicks into session calls. Inputs come in through update, which compares them
 * with the old ones to decide whether to start the session again and drop the selection. The
 * derived getters read the session afresh on each call and fall back to a root built from the
 * volume while there is no map. Navigation goes through the session's focus, and the selection is
 * cleared along with it.
 */
#include "diskmap/DiskAnalyzerCard.h"

#include <algorithm>

#include "diskmap/DiskMapTree.h"
#include "diskmap/DiskScanPace.h"

namespace dravik {

DiskAnalyzerCard::DiskAnalyzerCard(DiskMapSession& session, DiskAnalyzerInputs inputs)
    : m_session(session), m_inputs(std::move(inputs)) {
    rebuildFallbackRoot();
}

// A change in any of the three parts makes it another volume for update, so a disk mounted again
// at a different path counts as new. A changed name or capacity does not.
std::string DiskAnalyzerCard::volumeIdentity(const StorageVolume& v) {
    return v.id + "|" + v.mountPath + "|" + (v.isConnected ? "true" : "false");
}

// Rewrites the member in place, and root() hands out a reference to it, so a caller holding that
// reference sees the new values after an update.
void DiskAnalyzerCard::rebuildFallbackRoot() {
    m_fallbackRoot = DiskMapNode{};
    m_fallbackRoot.id = "disk://root";
    m_fallbackRoot.name = m_inputs.volume.name;
    m_fallbackRoot.path = m_inputs.volume.mountPath;
    m_fallbackRoot.size = m_inputs.storage.total;
}

void DiskAnalyzerCard::start() {
    m_session.startIfNeeded(m_inputs.volume, m_inputs.candidates, m_inputs.storage, DiskScanPace::foreground(),
                            m_inputs.recordStorageStory);
}

void DiskAnalyzerCard::appeared() { start(); }

// The three comparisons must come before the move, since afterwards the old inputs are gone.
void DiskAnalyzerCard::update(DiskAnalyzerInputs inputs) {
    const bool candidatesChanged = inputs.candidates != m_inputs.candidates;
    const bool identityChanged = volumeIdentity(inputs.volume) != volumeIdentity(m_inputs.volume);
    const bool storageChanged = inputs.storage != m_inputs.storage;
    // Each handler sees the inputs as they are after this rendering.
    m_inputs = std::move(inputs);
    rebuildFallbackRoot();
    // A selection survives a new candidate list as long as its id is still in it.
    if (candidatesChanged) {
        start();
        if (m_selectedCandidateID &&
            std::none_of(m_inputs.candidates.begin(), m_inputs.candidates.end(),
                         [&](const ScanCandidate& c) { return c.id == *m_selectedCandidateID; }))
            m_selectedCandidateID.reset();
    }
    // Selection and hover belong to the old volume's map, so both go before the session is started
    // for the new one.
    if (identityChanged) {
        m_selectedCandidateID.reset();
        clearHover();
        start();
    }
    if (storageChanged) start();
}

// A hover is kept when the new layout still has a node with that id, so the highlight does not
// flicker off at each publication.
void DiskAnalyzerCard::presentationChanged() {
    const auto& hovered = m_hoverState.nodeID().value();
    if (!hovered) return;
    const auto& presentation = m_session.presentation().value();
    if (!presentation || !presentation->layout.nodesByID().contains(*hovered)) m_hoverState.set(std::nullopt);
}

void DiskAnalyzerCard::clearHover() {
    if (m_hoverState.nodeID().value()) m_hoverState.set(std::nullopt);
}

void DiskAnalyzerCard::focus(const std::string& nodeID) {
    m_session.focus(nodeID);
    m_selectedCandidateID.reset();
    clearHover();
}

// The first matching case wins. A node with children is focused even when it carries a candidate;
// a childless one is focused only if it is the finished residual of the startup volume or lies
// under the held files. Any other leaf selects its candidate, and one without a candidate changes
// nothing.
void DiskAnalyzerCard::open(const DiskMapNode& node) {
    if (!node.children.empty()) return focus(node.id);
    if (m_session.workerIsStartup() && node.id == "disk://hidden/residual" &&
        !DiskMapTree::isUnfinishedResidualName(node.name))
        return focus(node.id);
    if (node.id.starts_with("disk://hidden/held/")) return focus(node.id);
    if (node.candidate) m_selectedCandidateID = node.candidate->id;
}

void DiskAnalyzerCard::goBack() {
    if (const DiskMapNode* parent = parentNode()) focus(parent->id);
}

void DiskAnalyzerCard::refreshMap() {
    m_session.refresh(m_inputs.volume, m_inputs.candidates, m_inputs.storage, DiskScanPace::foreground(),
                      m_inputs.recordStorageStory);
}

// Unlike focus, this leaves the hover to presentationChanged, which drops it if the new layout
// lacks the node.
void DiskAnalyzerCard::focusBreadcrumb(const std::string& nodeID) {
    m_session.focus(nodeID);
    m_selectedCandidateID.reset();
}

DiskMapAccessLevel DiskAnalyzerCard::diskAccessLevel() const {
    const auto& p = m_session.presentation().value();
    return p ? p->accessLevel : DiskMapAccessLevel::unknown;
}

const DiskMapNode& DiskAnalyzerCard::root() const {
    const DiskMapNode* root = m_session.root();
    return root ? *root : m_fallbackRoot;
}

const DiskMapNode& DiskAnalyzerCard::currentNode() const {
    const auto& p = m_session.presentation().value();
    return p && p->currentNode ? *p->currentNode : root();
}

// The result holds at least one node, so the count given to mapAreaWidths is 1 or more.
std::vector<const DiskMapNode*> DiskAnalyzerCard::breadcrumbNodes() const {
    const auto& p = m_session.presentation().value();
    if (p && !p->breadcrumbNodes.empty()) return p->breadcrumbNodes;
    return {&root()};
}

// Only the vector of pointers is local; the node itself belongs to the session's map, so the
// pointer outlives this call.
const DiskMapNode* DiskAnalyzerCard::parentNode() const {
    const auto crumbs = breadcrumbNodes();
    return crumbs.size() >= 2 ? crumbs[crumbs.size() - 2] : nullptr;
}

// Looks the id up in the current inputs, so an id without a candidate counts as no selection, for
// mapAreaHeight too.
std::optional<ScanCandidate> DiskAnalyzerCard::selectedCandidate() const {
    if (!m_selectedCandidateID) return std::nullopt;
    for (const ScanCandidate& c : m_inputs.candidates)
        if (c.id == *m_selectedCandidateID) return c;
    return std::nullopt;
}

const SunburstLayoutSnapshot& DiskAnalyzerCard::layout() const {
    const auto& p = m_session.presentation().value();
    return p ? p->layout : SunburstLayoutSnapshot::empty();
}

bool DiskAnalyzerCard::showsProtectedSpaceNotice() const {
    return m_inputs.volume.isStartup && diskAccessLevel() == DiskMapAccessLevel::limited;
}

bool DiskAnalyzerCard::chartIsScanning() const {
    return m_session.isScanning().value() && !m_session.isRefreshingSavedMap().value();
}

double DiskAnalyzerCard::mapAreaHeight() const {
    return selectedCandidate() ? kMapAreaHeightWithSelection : kMapAreaHeight;
}

DiskMapAreaWidths DiskAnalyzerCard::mapAreaWidths(double width) const {
    return mapAreaWidths(width, m_isBrowserPresented, breadcrumbNodes().size());
}

// At the root the browser's share is fixed first and the chart gets the rest; deeper down it is
// the other way round. With a width of 1000, the root gives a chart of 628 and a browser of 360,
// and a deeper level gives 352 and 636.
DiskMapAreaWidths DiskAnalyzerCard::mapAreaWidths(double w, bool browserPresented, std::size_t breadcrumbCount) {
    constexpr double spacing = 12;
    if (!browserPresented) return {std::min(w, 528.0), 0};
    double chart = 0;
    if (breadcrumbCount >= 2) {
        // The factor comes after the clamp, so the chart really runs from 242 to 418.
        chart = std::clamp(w * 0.32, 220.0, 380.0) * 1.1;
    } else {
        const double side = std::clamp(w * 0.36, 340.0, 420.0);
        chart = std::max(w - side - spacing, 220.0);
    }
    // In a narrow area the chart keeps its minimum and the browser shrinks to 0 rather than below:
    // a width of 200 at the root gives 220 and 0.
    return {chart, std::max(w - chart - spacing, 0.0)};
}

DiskMapTrashAction DiskAnalyzerCard::trashAction() const {
    return {m_inputs.emptyTrash, m_inputs.canEmptyTrash, m_inputs.isEmptyingTrash};
}

// The closure captures the session and not the card, so it still works after the card is
// destroyed.
DiskMapMeasureAction DiskAnalyzerCard::measureAction() const {
    DiskMapSession* session = &m_session;
    return {m_session.workerIsStartup() && m_session.canMeasureProtectedSpace(), m_session.protectedSpaceStatus().value(),
            [session] { session->measureProtectedSpace(); }};
}

DiskMapHeldAction DiskAnalyzerCard::heldAction() const {
    DiskMapSession* session = &m_session;
    DiskMapHeldAction a;
    a.file = [session](const std::string& id) { return session->heldFile(id); };
    // The status is looked up at each call, not when the action is built; an id without an entry
    // is idle.
    a.status = [session](const std::string& id) {
        const auto& statuses = session->heldFileStatus().value();
        auto it = statuses.find(id);
        return it == statuses.end() ? HeldFileStatus::idle : it->second;
    };
    a.quit = [session](const std::string& id, bool force) { session->quitHolders(id, force); };
    return a;
}

}  // namespace dravik
