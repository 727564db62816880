#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "diskmap/DiskAnalyzerInputs.h"
#include "diskmap/DiskMapHeldAction.h"
#include "diskmap/DiskMapHoverState.h"
#include "diskmap/DiskMapMeasureAction.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/DiskMapSession.h"
#include "diskmap/DiskMapTrashAction.h"
#include "diskmap/SunburstLayoutSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

// The widths of the chart and the browser in the map area.
struct DiskMapAreaWidths {
    double chart = 0;
    double browser = 0;  // 0 while the browser is hidden
    bool operator==(const DiskMapAreaWidths&) const = default;
};

// The storage map card without its widgets: the few pieces of state the
// chart, the browser and the selection bar share, what it derives from the
// session on show, and the card's navigation. It owns no map: the session
// does, and the card only starts, refreshes and focuses it.
//
// Threads: main thread only, like the session it drives. The session
// outlives the card.
class DiskAnalyzerCard {
public:
    static constexpr double kMapAreaHeight = 540;
    static constexpr double kMapAreaHeightWithSelection = 450;
    static constexpr double kInnerFraction = 0.23;
    static constexpr double kOuterFraction = 0.95;

    DiskAnalyzerCard(DiskMapSession& session, DiskAnalyzerInputs inputs);
    DiskAnalyzerCard(const DiskAnalyzerCard&) = delete;
    DiskAnalyzerCard& operator=(const DiskAnalyzerCard&) = delete;

    // --- Events ---------------------------------------------------------------
    // The card came on screen: the session starts or keeps its map.
    void appeared();
    // New inputs from the model. A change of the candidates, of the volume's
    // identity or of the storage restarts the session (in that order, each
    // once); other inputs are only kept.
    void update(DiskAnalyzerInputs inputs);
    // The session published a new presentation: drops a hover that left it.
    void presentationChanged();

    // --- Operations -------------------------------------------------------------
    // A node clicked in the chart or opened in the browser.
    void open(const DiskMapNode& node);
    // One level up; nothing at the root.
    void goBack();
    // A fresh map of the volume, never a saved one.
    void refreshMap();
    // A breadcrumb button: focuses that node (the current one again too).
    void focusBreadcrumb(const std::string& nodeID);
    void toggleBrowser() { m_isBrowserPresented = !m_isBrowserPresented; }

    // --- State ------------------------------------------------------------------
    const DiskAnalyzerInputs& inputs() const { return m_inputs; }
    DiskMapSession& session() const { return m_session; }
    const std::optional<Uuid>& selectedCandidateID() const { return m_selectedCandidateID; }
    DiskMapHoverState& hoverState() { return m_hoverState; }
    const DiskMapHoverState& hoverState() const { return m_hoverState; }
    bool isBrowserPresented() const { return m_isBrowserPresented; }

    // --- Derived, on every rendering -------------------------------------------
    DiskMapAccessLevel diskAccessLevel() const;
    // The map's root, or a stand-in "disk://root" named after the volume.
    const DiskMapNode& root() const;
    const DiskMapNode& currentNode() const;
    std::vector<const DiskMapNode*> breadcrumbNodes() const;
    // The second-to-last breadcrumb node; none at the root.
    const DiskMapNode* parentNode() const;
    std::optional<ScanCandidate> selectedCandidate() const;
    const SunburstLayoutSnapshot& layout() const;
    // The protected-space notice shows: the startup volume read with limited access.
    bool showsProtectedSpaceNotice() const;
    // The chart's sweep: a fresh map is being made.
    bool chartIsScanning() const;
    double mapAreaHeight() const;
    DiskMapAreaWidths mapAreaWidths(double width) const;

    DiskMapTrashAction trashAction() const;
    DiskMapMeasureAction measureAction() const;
    DiskMapHeldAction heldAction() const;

    // "id|mountPath|true": what tells one mounted volume from another.
    static std::string volumeIdentity(const StorageVolume& volume);
    static DiskMapAreaWidths mapAreaWidths(double width, bool browserPresented, std::size_t breadcrumbCount);

private:
    void start();
    void focus(const std::string& nodeID);
    void clearHover();
    void rebuildFallbackRoot();

    DiskMapSession& m_session;
    DiskAnalyzerInputs m_inputs;
    std::optional<Uuid> m_selectedCandidateID;
    DiskMapHoverState m_hoverState;
    bool m_isBrowserPresented = true;
    DiskMapNode m_fallbackRoot;
};

}  // namespace dravik
