#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "design/TXColor.h"
#include "platform/Uuid.h"
#include "screens/clean/CleanCandidates.h"
#include "screens/clean/CleanupSectionKind.h"

namespace dravik {

// The tri-state box of a group header.
enum class CleanupCheckboxState { off, mixed, on };

struct CleanupCheckboxLook {
    std::string symbol;
    TXColor color = TXColor::secondary;
    bool operator==(const CleanupCheckboxLook&) const = default;
};
CleanupCheckboxLook cleanupCheckboxLook(CleanupCheckboxState state);

// The group checkbox, present when at least one candidate is eligible.
struct CleanupGroupCheckbox {
    CleanupCheckboxState state = CleanupCheckboxState::off;
    CleanupCheckboxLook look;
    // A click selects the eligible candidates when true, removes them when false.
    bool clickSelects = true;
    std::string accessibilityLabel;
    std::string tooltip;
};

// Everything one group header shows, and the rows it holds.
struct CleanupGroupPresentation {
    CleanupSectionKind kind = CleanupSectionKind::ready;
    ReviewIntent intent = ReviewIntent::freeSpace;
    std::string title;
    std::string symbol;
    std::string tooltip;
    // "<kind>-<intent title>": the key the page keeps the group open by.
    std::string expansionKey;
    CandidateRefs candidates;
    CandidateRefs cleanable;
    // The selectable, non-Trash candidates outside kept paths and the
    // exclusions made since the scan: what the group checkbox adds or removes.
    CandidateRefs eligible;
    std::optional<CleanupGroupCheckbox> checkbox;  // none: a blank of the same size
    std::string detail;
    // The right-hand figure: a size (ready) or a size and a count (your call),
    // each a list of runs; `total` is empty for a your-call group with nothing cleanable.
    std::vector<TextRun> total;
    std::vector<TextRun> count;
    bool rowsShowLocation = false;
};

// The key a group is kept open by: "<ready|yourCall>-<intent title>", so
// the same intent opens separately in the two sections.
std::string expansionKey(CleanupSectionKind kind, ReviewIntent intent);

// The header hint for assistive technologies, by the group's state.
std::string cleanupGroupHint(bool expanded);

// `isWithheld`: kept paths and exclusions made since the scan (the model's
// bulk-selection rule). Sizes are summed with saturation.
CleanupGroupPresentation presentCleanupGroup(CleanupSectionKind kind, ReviewIntent intent, CandidateRefs candidates,
                                             const std::set<Uuid>& selectedIDs,
                                             const std::function<bool(const ScanCandidate&)>& isWithheld);

// The ready figure: "<selected> of <total>" while part is selected, else the total alone.
std::vector<TextRun> readySize(std::int64_t selected, std::int64_t total);

}  // namespace dravik
