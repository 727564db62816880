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

// The band under the header: why the last map stopped short, or, on the
// startup volume while the map's access is limited, that some folders are
// closed. Both offer to map again; only the second opens settings.
struct MapNoticePresentation {
    enum class Kind { mappingStopped, protectedSpace };

    Kind kind = Kind::protectedSpace;
    std::string symbol;
    std::string title;
    std::string message;
    std::string againTitle;
    std::optional<std::string> openTitle;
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
// A failed map comes first: what is on show may miss whole folders.
std::optional<MapNoticePresentation> presentMapNotice(const DiskAnalyzerCard& card);
MapSelectionBarPresentation presentSelectionBar(const ScanCandidate& candidate, bool isSelected);

}  // namespace dravik
