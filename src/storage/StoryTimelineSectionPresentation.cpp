/*
 * Turns the Story page's plain inputs into ready texts and flags for the timeline section.
 * storyTimelineSection assembles the pace line, range options, chart dates and scrub bar;
 * storyScrubBar works out which point is shown and what its step buttons allow. selectStoryPoint
 * goes the other way and turns a chosen index into a selection to store. All three treat the last
 * point as the newest, so points must be oldest first.
 */
#include "storage/StoryTimelineSectionPresentation.h"

#include <variant>

#include "core/DateStyles.h"
#include "storage/StoryWording.h"

namespace dravik {
namespace {

std::string kind(StorageStorySource source) {
    switch (source) {
        case StorageStorySource::cleanupScan: return "Cleanup scan";
        case StorageStorySource::diskMap: return "Storage map";
        case StorageStorySource::capacityReading: return "Daily reading";
    }
    return {};
}

std::optional<std::string> paceText(const std::optional<DiskRunway>& runway) {
    if (!runway || !runway->paceBytesPerDay) return std::nullopt;
    const std::int64_t pace = *runway->paceBytesPerDay;
    const bool fillingUp = std::holds_alternative<DiskRunway::FillingUp>(runway->state);
    // A volume that is filling up shows its pace however small. In the other states it must reach
    // the limit, so 100'000'000 bytes a day shows and 99'999'999 does not.
    if (!fillingUp && pace < StoryTimelineSectionLayout::paceShownFrom) return std::nullopt;
    return "Fills about " + StoryWording::byteText(pace) + " a day";
}

}  // namespace

StoryScrubBarPresentation storyScrubBar(const std::vector<StorageStoryCheckpoint>& points,
                                        const StorageStoryCheckpoint& selected) {
    StoryScrubBarPresentation p;
    if (points.empty()) return p;
    const std::size_t last = points.size() - 1;
    p.index = last;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (points[i].id == selected.id) {
            p.index = i;
            break;
        }
    }
    // A selection that is not among the points shows the newest one.
    const StorageStoryCheckpoint& shown = points[p.index];
    // With three points, index 2 disables the later step and index 0 the earlier one; a single
    // point disables both.
    p.isLatest = p.index == last;
    p.earlierEnabled = p.index > 0;
    p.laterEnabled = !p.isLatest;
    p.moment = DateStyles::abbreviatedDateAndShortTime(shown.capturedAt);
    p.detail = StoryWording::byteText(shown.storage.available) + " available · " +
               (p.isLatest ? std::string("Latest") : kind(shown.source));
    p.accessibilityLabel = p.moment + ", " + p.detail;
    if (p.isLatest)
        p.hint = "Drag across the chart to rewind";
    else
        p.freeChange = StoryWording::freeChangeSince(shown, points.back());
    return p;
}

std::optional<StorySelectionWrite> selectStoryPoint(const std::vector<StorageStoryCheckpoint>& points,
                                                    std::ptrdiff_t index) {
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one. With no points, every index is refused.
    if (index < 0 || static_cast<std::size_t>(index) >= points.size()) return std::nullopt;
    const auto i = static_cast<std::size_t>(index);
    // Absence has two levels: no write at all, or a write that clears the selection. Of three
    // points, index 2 writes an absent id and index 1 writes that point's id.
    return StorySelectionWrite{i + 1 == points.size() ? std::nullopt : std::optional(points[i].id)};
}

StoryTimelineSectionPresentation storyTimelineSection(const StoryTimelineSectionInputs& inputs) {
    StoryTimelineSectionPresentation p;
    p.paceText = paceText(inputs.runway);
    if (inputs.ranges.size() >= 2) {
        for (StoryTimelineRange range : inputs.ranges)
            p.rangeOptions.push_back({range, std::string(StoryTimelineRanges::title(range))});
    }
    p.range = inputs.range;
    for (const auto& map : inputs.analysis.detailedMaps()) p.detailedIDs.insert(map.id);
    if (inputs.comparison) p.compared = std::pair{inputs.comparison->older.capturedAt, inputs.comparison->newer.capturedAt};
    // front() and back() need at least one point; without any, both date texts stay empty.
    if (!inputs.points.empty()) {
        p.firstDate = DateStyles::abbreviatedDate(inputs.points.front().capturedAt);
        p.lastDate = DateStyles::abbreviatedDate(inputs.points.back().capturedAt);
    }
    p.scrub = storyScrubBar(inputs.points, inputs.selected);
    return p;
}

}  // namespace dravik
