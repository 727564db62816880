#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/CleanupRecord.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "design/TXColor.h"
#include "model/ScanSelectionPolicy.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "screens/clean/CleanAction.h"
#include "screens/clean/CleanupGroupPresentation.h"
#include "screens/clean/PastCleanupsLinkPresentation.h"

namespace dravik {

// Copies of the model's values the Clean page shows, and the date.
struct CleanPageInputs {
    StorageVolume volume;
    ScanStatus status = ScanStatus::neverScanned;
    Uuid snapshotID;
    Date completedAt;
    std::int64_t scannedCategoryCount = 0;
    // The finished scan's own findings (not those of a running scan).
    std::size_t snapshotCandidateCount = 0;
    // The running scan's findings so far, else the scan's candidates.
    std::vector<ScanCandidate> displayCandidates;
    bool isScanning = false;
    bool isRefreshingCleanupResults = false;
    bool hasLatestCleanup = false;
    bool hasPresentedSheetPlan = false;
    bool hasUsableResults = false;
    std::string lastScanLabel;
    std::optional<std::string> storageStoryHeadline;
    std::vector<CleanupRecord> selectedVolumeHistory;
    std::set<std::string> keptPaths;
    ScanSelectionPolicy::ExclusionTest isExcluded;
    // Kept paths and exclusions made since the scan: what a group checkbox leaves out.
    ScanSelectionPolicy::ExclusionTest isWithheld;
    std::set<Uuid> selectedIDs;
    Date now;
};

struct CleanPageHeader {
    struct Link {
        std::string title;
        std::string help;
        CleanAction action = CleanAction::openStorageStory;
    };
    struct Button {
        std::string title;
        std::string symbol;
        std::string help;
        CleanAction action = CleanAction::manualScan;
    };
    std::string title;
    std::string subtitle;
    std::optional<Link> link;
    std::optional<Button> scanAgain;
};

// An empty state of the page: a symbol, a title, a message and an optional action.
struct CleanEmptyState {
    std::string symbol;
    std::string title;
    std::string message;
    std::optional<std::string> actionTitle;
    std::optional<CleanAction> action;
    // 500 for the states that fill the page; 0 for the card and the failure.
    int minimumHeight = 0;
};

struct CleanNotice {
    std::string symbol;
    std::string title;
    std::string message;
    TXColor tint = TXColor::accent;
};

// The one line about the scan's limits above the candidates.
struct CleanStatusLine {
    // unscannedLocations: the notice, which works out its own title, advice and link.
    enum class Kind { unscannedLocations, scanStopped, stale };
    Kind kind = Kind::stale;
    std::string symbol;
    std::string title;
    std::string detail;
    TXColor tint = TXColor::review;
    std::string actionTitle;
    CleanAction action = CleanAction::manualScan;
};

struct CleanSectionPresentation {
    CleanupSectionKind kind = CleanupSectionKind::ready;
    std::string title;
    std::string subtitle;
    std::vector<CleanupGroupPresentation> groups;
};

struct ManagedElsewhereNote {
    std::string symbol = "shippingbox";
    std::string text;
    std::string linkTitle = "Clear it safely in Containers & VMs";
    CleanAction action = CleanAction::openContainers;
};

// What follows the header: the first row of the page's table that matches.
enum class CleanPageBody { reconnect, completion, neverScanned, scanning, review, failed };

struct CleanPagePresentation {
    CleanPageHeader header;
    CleanPageBody body = CleanPageBody::neverScanned;
    // The reconnect, first-scan and failure states.
    std::optional<CleanEmptyState> emptyState;

    // The review content (body `review`), in order.
    std::optional<CleanNotice> readOnlyNotice;
    std::optional<CleanStatusLine> statusLine;
    std::vector<CleanSectionPresentation> sections;
    std::optional<CleanEmptyState> nothingToClean;  // on a card
    std::optional<ManagedElsewhereNote> managedNote;
    std::optional<PastCleanupsLinkPresentation> pastCleanups;

    // Every candidate in page order; the groups point into it.
    std::shared_ptr<const std::vector<ScanCandidate>> ordered;
};

CleanPagePresentation present(CleanPageInputs inputs);

}  // namespace dravik
