#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/EnumTraits.h"
#include "storage/StorageStoryAnalysis.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {

// The span of the Story timeline, in the order the page offers them; the
// raw value is the option's title.
enum class StoryTimelineRange { week, month, all };

namespace StoryTimelineRanges {

inline constexpr std::array all{StoryTimelineRange::week, StoryTimelineRange::month, StoryTimelineRange::all};

// "Week", "Month", "All".
std::string_view title(StoryTimelineRange range);

// The checkpoints (oldest first) at or after the newest one's moment minus
// the range's window (a week or 30 days), in list order; every checkpoint
// for `all` or an empty list.
std::vector<StorageStoryCheckpoint> points(StoryTimelineRange range,
                                           const std::vector<StorageStoryCheckpoint>& checkpoints);

// The ranges worth offering, in order: each one that holds at least two
// points and more points than the last range offered before it. Fewer
// than two points offer nothing.
std::vector<StoryTimelineRange> offered(const std::vector<StorageStoryCheckpoint>& checkpoints);
// The same over an analysis's points, without copying the ones left out.
std::vector<StorageStoryCheckpoint> points(StoryTimelineRange range, const StorageStoryAnalysis::Points& checkpoints);
std::vector<StoryTimelineRange> offered(const StorageStoryAnalysis::Points& checkpoints);

}  // namespace StoryTimelineRanges

namespace json {
template <>
struct EnumTraits<StoryTimelineRange> {
    static constexpr std::array cases{
        std::pair{StoryTimelineRange::week, std::string_view("Week")},
        std::pair{StoryTimelineRange::month, std::string_view("Month")},
        std::pair{StoryTimelineRange::all, std::string_view("All")},
    };
};
}  // namespace json

}  // namespace dravik
