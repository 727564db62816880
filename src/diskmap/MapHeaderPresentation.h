#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/DiskMapScanProgress.h"
#include "core/LinuxWords.h"
#include "design/Rgba.h"
#include "design/TXColor.h"

namespace dravik {

class DiskAnalyzerCard;
struct ScanCandidate;

// The row above the map: breadcrumb, mapping status, figures of the node
// on show, and the refresh and browser buttons.
struct MapHeaderPresentation {
    struct Crumb {
        std::string nodeID;
        std::string title;  // repaired UTF-8
        bool showsChevron = false;
        bool isCurrent = false;  // semibold, text colour; else regular, secondary
        TXColor color = TXColor::secondary;
    };
    enum class Status { none, progress, unavailable };

    std::vector<Crumb> crumbs;
    Status status = Status::none;
    std::string progressTitle;  // "Mapping folders" or "Updating saved map"
    std::optional<DiskMapScanProgress> progress;
    std::string unavailableText;
    std::string unavailableHelp;
    std::string sizeText;
    std::string itemCountText;
    bool refreshEnabled = true;
    std::string refreshLabel = "Refresh map";
    bool browserShown = true;
    std::string browserLabel;  // "Hide folder browser" or "Show folder browser"
    TXColor browserSymbolColor = TXColor::text;
};

// The band under the header on the startup volume while the map's access
// is limited. Its texts are fixed.
struct ProtectedSpaceNoticePresentation {
    std::string symbol = "lock.shield.fill";
    std::string title = "Some folders are closed to Dravik";
    std::string message =
        "Their permissions keep Dravik out. Their space is counted, but what is inside can’t be listed.";
    std::string checkAgainTitle = "Check again";
    std::string openTitle = "Open Settings…";
};

// The bar under the map for the candidate picked on it.
struct MapSelectionBarPresentation {
    Rgba tileColor;
    std::string symbol = "doc.fill";
    std::string title;  // display name, repaired
    std::string path;   // redacted path, repaired
    std::string sizeText;
    std::string finderTitle = std::string(LinuxWords::fileManager);
    std::string finderLabel;
    std::string inspectTitle = "Inspect";
    std::string inspectLabel;
    bool isSelected = false;  // read at the moment of the rendering
    std::string toggleTitle;
    std::string toggleLabel;
    bool toggleEnabled = true;
};

MapHeaderPresentation presentMapHeader(const DiskAnalyzerCard& card);
MapSelectionBarPresentation presentSelectionBar(const ScanCandidate& candidate, bool isSelected);

}  // namespace dravik
