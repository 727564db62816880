/*
 * Cuts a list of story checkpoints down to a time window and decides which windows are worth
 * showing. Everything hangs on one cutoff, measured back from the last element, so the lists must
 * come oldest first. The templates hold the logic once, and the public overloads forward both list
 * types to them. count and pointsOf apply the same test, so the figures behind an offer match the
 * points returned later.
 */
#include "storage/StoryTimelineRange.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace dravik::StoryTimelineRanges {
namespace {

// The window before the newest point, in seconds; none for `all`.
std::optional<double> window(StoryTimelineRange range) {
    switch (range) {
        case StoryTimelineRange::week: return 604'800.0;
        case StoryTimelineRange::month: return 2'592'000.0;
        case StoryTimelineRange::all: return std::nullopt;
    }
    // Reached only by a value outside the enumerators, which then behaves like `all`.
    return std::nullopt;
}

template <class List>
std::size_t count(StoryTimelineRange range, const List& checkpoints) {
    const auto w = window(range);
    if (!w || checkpoints.empty()) return checkpoints.size();
    // back() needs the empty check above. With the newest point at day 40, a week puts the cutoff
    // at day 33, and a point exactly then still counts.
    const Date cutoff = checkpoints.back().capturedAt - *w;
    return static_cast<std::size_t>(std::count_if(checkpoints.begin(), checkpoints.end(),
                                                  [&](const auto& c) { return c.capturedAt >= cutoff; }));
}

template <class List>
std::vector<StorageStoryCheckpoint> pointsOf(StoryTimelineRange range, const List& checkpoints) {
    const auto w = window(range);
    if (!w || checkpoints.empty()) return {checkpoints.begin(), checkpoints.end()};
    const Date cutoff = checkpoints.back().capturedAt - *w;
    std::vector<StorageStoryCheckpoint> out;
    std::copy_if(checkpoints.begin(), checkpoints.end(), std::back_inserter(out),
                 [&](const auto& c) { return c.capturedAt >= cutoff; });
    return out;
}

template <class List>
std::vector<StoryTimelineRange> offeredOf(const List& checkpoints) {
    std::vector<StoryTimelineRange> out;
    std::size_t shown = 0;
    for (StoryTimelineRange range : all) {
        const std::size_t n = count(range, checkpoints);
        // Counts of 1, 5 and 5 offer only month: week has too few points, and all would show
        // nothing more.
        if (n >= 2 && n > shown) {
            out.push_back(range);
            shown = n;
        }
    }
    return out;
}

}  // namespace

std::string_view title(StoryTimelineRange range) {
    for (const auto& [value, raw] : json::EnumTraits<StoryTimelineRange>::cases)
        if (value == range) return raw;
    return {};
}

std::vector<StorageStoryCheckpoint> points(StoryTimelineRange range,
                                           const std::vector<StorageStoryCheckpoint>& checkpoints) {
    return pointsOf(range, checkpoints);
}

std::vector<StorageStoryCheckpoint> points(StoryTimelineRange range, const StorageStoryAnalysis::Points& checkpoints) {
    return pointsOf(range, checkpoints);
}

std::vector<StoryTimelineRange> offered(const std::vector<StorageStoryCheckpoint>& checkpoints) {
    return offeredOf(checkpoints);
}

std::vector<StoryTimelineRange> offered(const StorageStoryAnalysis::Points& checkpoints) {
    return offeredOf(checkpoints);
}

}  // namespace dravik::StoryTimelineRanges
