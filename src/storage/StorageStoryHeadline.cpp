/*
 * Phrases how used space moved between the two checkpoints of the analysis's capacity comparison,
 * or gives nothing without a recent pair.
 */
#include "storage/StorageStoryHeadline.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "storage/StorySinceLabel.h"

namespace dravik {
namespace {

constexpr double kFreshSeconds = 172'800;

}  // namespace

std::optional<std::string> storageStoryHeadline(const StorageStoryAnalysis& analysis, Date now) {
    const auto comparison = analysis.capacityComparison();
    if (!comparison) return std::nullopt;
    // A newer point exactly 172,800 seconds old is already too old.
    if (now - comparison->newer.capturedAt >= kFreshSeconds) return std::nullopt;
    const std::int64_t change = saturatingSubtract(std::max<std::int64_t>(comparison->newer.usedBytes(), 0),
                                                   std::max<std::int64_t>(comparison->older.usedBytes(), 0));
    std::string text;
    // Compares the magnitude, so small losses read as steady just as small gains do.
    if (saturatingMagnitude(change) <= kStoryToleranceBytes)
        text = "Storage use steady";
    else
        text = SharedFormatters::shared().bytes(saturatingMagnitude(change)) + (change > 0 ? " more in use" : " less in use");
    return text + " since " + storySinceLabel(comparison->older.capturedAt, now);
}

}  // namespace dravik
