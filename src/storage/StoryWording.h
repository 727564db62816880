#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/ScanCandidate.h"
#include "design/TXColor.h"
#include "diskmap/StorageDomain.h"
#include "storage/DiskRunway.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryComparison.h"
#include "storage/StoryChangeScope.h"

namespace dravik {

// A colour of the Story: a desktop colour or a palette token, resolved for
// the appearance when painted.
using StoryTint = std::variant<SystemColor, TXColor>;
Rgba resolve(const StoryTint& tint, Appearance appearance);

// How the Story puts figures into words, the same on every part of the page.
// Byte counts go through the shared formatter as magnitudes; the words or
// the sign around them are added here. Dates follow the person's locale,
// calendar and time zone. Pure functions, main thread (the formatter's
// lock makes them safe elsewhere too).
namespace StoryWording {

// A change of at most this many bytes either way is no change.
inline constexpr std::int64_t kDeadBand = 67'108'864;
// A domain change of at least this many bytes either way gets a row.
inline constexpr std::int64_t kMeaningfulDomainChange = 268'435'456;

// The shared byte text of a count that is not negative.
std::string byteText(std::int64_t bytes);
// |bytes|, with the magnitude of the most negative count saturated.
std::int64_t magnitude(std::int64_t bytes);
// total − available, 0 when negative.
std::int64_t usedSpace(const StorageStoryCheckpoint& point);

// "<bytes> more storage is in use", "<bytes> less storage is in use" or
// "Storage use is holding steady".
std::string changeHeadline(std::int64_t delta);
// "<used> used of <total> · Checked <date>" without a comparison,
// "<available> available · <used> used · Checked <date>" with one.
std::string capacitySummary(const StorageStoryCheckpoint& latest,
                            const std::optional<StorageStoryComparison>& comparison);
// "<bytes> more", "<bytes> less" or "No meaningful change".
std::string availableChangeLabel(std::int64_t delta);
// The runway's status title, and while filling up ", around <date>".
std::string runwayLine(const DiskRunway& runway);
// "<bytes> more free now", "<bytes> less free now" or "Same free space as now".
std::string freeChangeSince(const StorageStoryCheckpoint& point, const StorageStoryCheckpoint& latest);
// "Since your map on <from>" for the current comparison (unless a rewound
// step is shown), else "From your map on <from> to <to>".
std::string periodLabel(const StorageStoryComparison& comparison, StoryChangeScope scope, bool isRewound,
                        bool isCurrent);
// "+<bytes>", "0 B" or "−<bytes>" (U+2212).
std::string signedBytes(std::int64_t bytes);
// The comparison's domain changes of at least 256 MiB either way, in order.
std::vector<StorageDomainDelta> meaningfulDomainChanges(const StorageStoryComparison& comparison);
// The first candidate of each id, in list order.
std::vector<ScanCandidate> uniqueCandidates(const std::vector<ScanCandidate>& candidates);
StoryTint domainTint(StorageDomain domain);

}  // namespace StoryWording
}  // namespace dravik
