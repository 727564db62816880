#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "design/TXColor.h"
#include "diskmap/StorageDomain.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "storage/StorageFolderChange.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryComparison.h"
#include "storage/StoryChangeScope.h"
#include "storage/StoryTimelineRange.h"
#include "storage/StoryTimelineSectionPresentation.h"
#include "storage/StoryWording.h"

namespace dravik {

class FileProbe;
class StorageStoryFolderArchive;
class StoryPort;

// The Story page's own state; everything else is derived on each render.
struct StoryPageState {
    bool showsAllDomainChanges = false;
    std::optional<std::string> selectedPointID;  // absent: now
    StoryTimelineRange timelineRange = StoryTimelineRange::week;
    StoryChangeScope changeScope = StoryChangeScope::sinceThen;
    // Raised when the application becomes active; only forces a rebuild.
    int diskCheck = 0;
    bool operator==(const StoryPageState&) const = default;
};

namespace StoryPageLimits {
inline constexpr std::int64_t kMakeRoomMinimum = 1'000'000'000;
inline constexpr std::int64_t kMakeRoomMaximum = 250'000'000'000;
inline constexpr std::size_t kFolderRows = 5;
inline constexpr std::size_t kFolderRowsExpanded = 12;
inline constexpr std::size_t kDomainRows = 3;
inline constexpr std::size_t kDomainRowsExpanded = 6;
inline constexpr std::int64_t kOutsideFolders = 500'000'000;
inline constexpr std::int64_t kSafeToClear = 100'000'000;
inline constexpr std::int64_t kChip = 100'000'000;
inline constexpr int kKeptMaps = 1000;
}  // namespace StoryPageLimits

// A card with one centred message and its action.
struct StoryMessageCard {
    std::string symbol;
    std::string title;
    std::string message;
    std::string actionTitle;
    bool operator==(const StoryMessageCard&) const = default;
};

struct StoryLabel {
    std::string text;
    std::string symbol;  // empty: none
    TXColor color = TXColor::secondary;
    bool operator==(const StoryLabel&) const = default;
};

struct StoryHeroPresentation {
    StoryLabel label;                     // "Baseline saved" or "Compared with <date>"
    std::optional<std::string> headline;  // 27 pt
    std::string updateTitle;              // "Update" or "Map storage"
    bool updateDisabled = false;
    std::optional<std::string> capacitySummary;
    std::optional<std::string> checkAgain;         // without a comparison
    std::optional<StoryLabel> availableCapacity;   // the total itself moved
    std::optional<StoryLabel> runwayLine;
    struct MakeRoom {
        std::string title;  // "Try to make room for <n> GB"
        std::int64_t gigabytes = 0;
        std::int64_t targetBytes = 0;
        bool operator==(const MakeRoom&) const = default;
    };
    std::optional<MakeRoom> makeRoom;
    bool showsTimeline = false;
    struct Prompt {
        std::string title = "See which folders changed";
        std::string message;
        bool operator==(const Prompt&) const = default;
    };
    std::optional<Prompt> detailsPrompt;
    bool operator==(const StoryHeroPresentation&) const = default;
};

// What a row's chip, button or menu item does.
enum class StoryRowAction { reveal, openInExplore, removeFromCleanup, pickForCleanup, addSafe, openCleanup };

struct StoryMenuItem {
    std::string title;
    std::string symbol;
    StoryRowAction action = StoryRowAction::reveal;
    bool dividerBefore = false;
    bool operator==(const StoryMenuItem&) const = default;
};

struct StoryChipPresentation {
    std::string title;
    std::string symbol;
    std::string help;
    StoryRowAction action = StoryRowAction::openCleanup;
    bool operator==(const StoryChipPresentation&) const = default;
};

// One folder change, or the card's "Outside folders" row.
struct StoryChangeRowPresentation {
    std::string id;
    std::string path;
    bool isElsewhere = false;
    std::string symbol;
    std::string title;
    std::string detail;
    std::int64_t bytes = 0;
    std::string signedText;
    bool isDimmed = false;
    TXColor tint = TXColor::review;
    std::string accessibilityLabel;
    bool canReveal = false;
    std::optional<StoryChipPresentation> chip;
    std::vector<StoryMenuItem> menu;  // empty: no menu
    bool dividerAfter = false;
    // What the chip and menu act on.
    std::vector<ScanCandidate> safeCandidates;
    std::optional<ScanCandidate> inCleanup;
    bool operator==(const StoryChangeRowPresentation&) const = default;
};

struct StoryDomainRowPresentation {
    StorageDomain domain = StorageDomain::other;
    std::string title;
    std::string symbol;
    StoryTint tint;
    std::string signedText;
    TXColor bytesColor = TXColor::review;
    std::string accessibilityLabel;
    bool dividerAfter = false;
    bool operator==(const StoryDomainRowPresentation&) const = default;
};

struct StoryNoticePresentation {
    std::string symbol;
    std::string title;
    std::string message;
    TXColor tint = TXColor::accent;
    bool operator==(const StoryNoticePresentation&) const = default;
};

// "What changed": the folder card or the storage-area card.
struct StoryChangeCardPresentation {
    enum class Kind { folders, domains };
    Kind kind = Kind::folders;
    std::string title = "What changed";
    std::optional<std::string> period;
    bool showsScopeControl = false;
    StoryChangeScope scope = StoryChangeScope::step;
    std::optional<StoryLabel> accessLabel;  // storage-area card, not rewound
    struct Drift {
        Date mapDate;
        std::string change;  // "<bytes> more is in use since"
        bool canUpdate = false;
        bool operator==(const Drift&) const = default;
    };
    std::optional<Drift> drift;
    std::optional<StoryNoticePresentation> emptyNotice;
    std::vector<StoryChangeRowPresentation> rows;  // folder card, then "Outside folders"
    std::vector<StoryDomainRowPresentation> domainRows;
    struct ShowMore {
        std::string title;                // "Show <n> more" or "Show less"
        std::string accessibilityValue;   // "Collapsed" or "Expanded"
        bool operator==(const ShowMore&) const = default;
    };
    std::optional<ShowMore> showMore;
    struct SafeToClear {
        std::string title;  // "<bytes> here is safe to clear"
        std::string message = "Caches and build files Dravik found in these folders";
        bool allInCleanup = false;  // the "In cleanup" chip instead of "Add to cleanup"
        std::vector<ScanCandidate> candidates;
        bool operator==(const SafeToClear&) const = default;
    };
    std::optional<SafeToClear> safeToClear;
    std::optional<std::string> footnote;
    bool operator==(const StoryChangeCardPresentation&) const = default;
};

// The page content when the volume has checkpoints.
struct StoryContentPresentation {
    std::vector<StorageStoryCheckpoint> points;
    std::vector<StoryTimelineRange> ranges;
    StoryTimelineRange range = StoryTimelineRange::all;
    std::optional<StorageStoryCheckpoint> selected;
    bool isRewound = false;
    StoryChangeScope scope = StoryChangeScope::step;
    std::optional<StorageStoryComparison> folderComparison;
    std::optional<StorageStoryComparison> domainComparison;
    std::optional<std::int64_t> mapDrift;
    std::optional<StorageStoryCheckpoint> latestMap;
    bool hasMap = false;

    StoryHeroPresentation hero;
    std::optional<StoryTimelineSectionInputs> timeline;
    std::optional<StoryChangeCardPresentation> changes;
    std::optional<StoryNoticePresentation> rewoundNotice;
};

struct StoryPagePresentation {
    std::string title = "Storage Story";
    std::string subtitle = "Your storage over time";
    // "Refreshing storage totals…", while a scan runs and checkpoints exist.
    std::optional<std::string> scanningRow;
    enum class Body { loadFailure, content, scanProgress, empty };
    Body body = Body::empty;
    std::optional<StoryMessageCard> message;  // load failure or empty state
    std::optional<StoryContentPresentation> content;
    std::string footer;
};

// Where a row's path lies, for its detail: its parent (itself for an
// "Elsewhere in" entry) with `home` written "~", "~" alone as "Home", and
// "macOS volumes" for the map's entries that are no path.
std::string storyLocation(const std::string& path, bool isElsewhere, const std::string& home);

// Everything the page needs to render: the model's values and the page's
// state in one pass. Folder trees come from `archive` (none: no folder
// comparison); existence tests go through `probe`. Main thread.
StoryPagePresentation presentStoryPage(const StoryPort& model, const StoryPageState& state,
                                       StorageStoryFolderArchive* archive, const FileProbe& probe,
                                       const std::string& home);

// One folder change's row among the shown rows; `inList`: the cleanup list.
StoryChangeRowPresentation storyFolderRow(const StoryPort& model, const FileProbe& probe, const std::string& home,
                                          const std::set<Uuid>& inList, const StorageFolderChange& change,
                                          const std::vector<StorageFolderChange>& among);

// The safe candidates that belong to `change`'s row among the shown rows.
std::vector<ScanCandidate> storySafeCandidates(const StoryPort& model, const FileProbe& probe,
                                               const StorageFolderChange& change,
                                               const std::vector<StorageFolderChange>& among);

}  // namespace dravik
