#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/CleanupPlan.h"
#include "design/ReviewReasonNote.h"
#include "design/TXColor.h"
#include "screens/cleanup/CleanupDiskMeter.h"
#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik {

// What never changes for one plan, worked out once when its sheet opens so
// that a progress report costs the same for ten items as for ten thousand.
struct CleanupSheetPlanFacts {
    // The sum of the items' expected sizes (saturating).
    std::int64_t total = 0;
    // The index of the first item picked for the person, when some item
    // was picked and the person's own come first; no headings otherwise.
    std::optional<std::size_t> pickedStart;
    // An uninstall plan's app: the first item whose path ends in ".app".
    std::optional<std::string> uninstalledApp;
    // The summaries of the two groups ("3 items · 1.2 GB"), with headings only.
    std::string addedSummary;
    std::string pickedSummary;

    static CleanupSheetPlanFacts of(const CleanupPlan& plan);
};

// The header of the review sheet for one stage.
struct CleanupSheetHeader {
    enum class Note { none, agentProposal, floor };

    std::string hero;
    TXColor heroColor = TXColor::text;
    std::string caption;
    std::string accessibilityHeading;
    CleanupDiskMeter::Segment meterSegment;
    // "3 more reviews waiting from …", in review only.
    std::optional<std::string> queueBadge;
    Note note = Note::none;
    std::optional<ReviewReasonNote> noteContent;
    // The title of the delete-for-good switch under the note, when it shows.
    std::optional<std::string> freeSpaceRequestTitle;
    // An agent asked to free the space now, or a floor review is open.
    bool offersDeleteForGood = false;
    std::optional<FreeSpaceFloorReview> floor;

    static constexpr const char* kQueueHelp = "They open here one at a time, after you approve or decline this one.";
    static constexpr const char* kFreeSpaceRequestDetail =
        "Delete these for good once they're in Trash. This can't be undone.";
    static constexpr const char* kQueueSymbol = "hourglass";
};

CleanupSheetHeader presentCleanupSheetHeader(const CleanupPlan& plan, const CleanupSheetPlanFacts& facts,
                                             const CleanupSheetStage& stage, const CleanupSheetInputs& inputs);

// "3 more reviews waiting from Claude Code and An AI agent"; none when
// nothing waits.
std::optional<std::string> cleanupQueueBadge(const std::vector<std::string>& waitingClientNames);

// The item list: group headings, dividers and its height.
struct CleanupSheetGroupHeading {
    std::string title;
    std::string summary;
    bool operator==(const CleanupSheetGroupHeading&) const = default;
};

namespace CleanupSheetList {
inline constexpr double kMaximumHeight = 384;
inline constexpr double kRowHeight = 62;
inline constexpr double kHeadingHeight = 34;
inline constexpr double kVerticalPadding = 6;
// Where the window leaves the sheet less room, the list gives way down to
// one row and scrolls.
inline constexpr double kSmallestHeight = kRowHeight + 2 * kVerticalPadding;

// The heading above the item at `index`: "Added by you" at 0 and "Picked
// for you" at the first picked item, and only when some were picked.
std::optional<CleanupSheetGroupHeading> headingAt(const CleanupSheetPlanFacts& facts, std::size_t index);
// Whether a divider follows the item at `index`: never after the last item
// nor right before the picked items' heading.
bool dividerAfter(const CleanupPlan& plan, const CleanupSheetPlanFacts& facts, std::size_t index);
// min(384, 62 × items + 68 with headings + expanded height + 12).
double height(std::size_t itemCount, bool hasHeadings, double expandedHeight);
}  // namespace CleanupSheetList

}  // namespace dravik
