#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Date.h"
#include "storage/DiskRunway.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryComparison.h"
#include "storage/StoryTimelineChartPresentation.h"
#include "storage/StoryTimelineRange.h"

namespace dravik {

// What the Story page hands its timeline section: plain values, read again
// whenever the page changes.
struct StoryTimelineSectionInputs {
    StorageStoryAnalysis analysis;
    std::vector<StorageStoryCheckpoint> points;  // visible, oldest first
    StorageStoryCheckpoint selected;
    std::optional<StorageStoryComparison> comparison;
    std::vector<StoryTimelineRange> ranges;  // offered, in order
    StoryTimelineRange range = StoryTimelineRange::all;
    std::optional<std::string> selectedPointID;  // the page's selection; absent for now
    std::optional<DiskRunway> runway;  // the selected volume's forecast
};

// The scrub bar under the chart: the step buttons, the shown point's
// figures and the way back to now.
struct StoryScrubBarPresentation {
    std::size_t index = 0;  // the shown point: the selected one, else the newest
    bool isLatest = true;
    bool earlierEnabled = false;
    bool laterEnabled = false;
    std::string moment;  // abbreviated date and short time
    std::string detail;  // "<available> available · <kind>"
    std::string accessibilityLabel;
    // At the newest point: "Drag across the chart to rewind".
    std::optional<std::string> hint;
    // Rewound: the change of free space since then, and "Back to now".
    std::optional<std::string> freeChange;
    bool operator==(const StoryScrubBarPresentation&) const = default;
};

struct StoryTimelineSectionPresentation {
    struct RangeOption {
        StoryTimelineRange range;
        std::string title;
        bool operator==(const RangeOption&) const = default;
    };

    std::string title = "Available capacity";
    // "Fills about <pace> a day" while filling up or at 100 MB a day or more.
    std::optional<std::string> paceText;
    // The range control's options; empty (no control) with fewer than two.
    std::vector<RangeOption> rangeOptions;
    StoryTimelineRange range = StoryTimelineRange::all;
    std::set<std::string> detailedIDs;
    std::optional<StoryTimelineChartPresentation::DateRange> compared;
    std::string firstDate;  // abbreviated date, no time
    std::string lastDate;
    StoryScrubBarPresentation scrub;
};

namespace StoryTimelineSectionLayout {
inline constexpr double spacing = 10;
inline constexpr double headerSpacing = 12;
inline constexpr double scrubSpacing = 10;
inline constexpr double scrubTrailingMinimum = 12;
inline constexpr std::int64_t paceShownFrom = 100'000'000;
inline constexpr const char* earlierLabel = "Earlier point";
inline constexpr const char* laterLabel = "Later point";
inline constexpr const char* backToNow = "Back to now";
inline constexpr const char* rangeLabel = "Chart range";
}  // namespace StoryTimelineSectionLayout

StoryTimelineSectionPresentation storyTimelineSection(const StoryTimelineSectionInputs& inputs);
StoryScrubBarPresentation storyScrubBar(const std::vector<StorageStoryCheckpoint>& points,
                                        const StorageStoryCheckpoint& selected);
// What selecting the point at `index` writes into the page: absent for the
// newest point, else its id; nothing for an index outside the points.
std::optional<StorySelectionWrite> selectStoryPoint(const std::vector<StorageStoryCheckpoint>& points,
                                                    std::ptrdiff_t index);

}  // namespace dravik
