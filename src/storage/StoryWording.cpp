/*
 * Puts storage figures into the Story's sentences, filters lists for it and picks the colour of a
 * domain. Where a change can be negative, magnitude strips the sign before byteText formats it,
 * and the words or sign around the number carry the direction. moreOrLess holds the dead band
 * shared by the headline, the available change and the free space change; each caller supplies its
 * own words for no change.
 */
#include "storage/StoryWording.h"

#include <limits>
#include <unordered_set>

#include "core/DateStyles.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "platform/Calendar.h"
#include "storage/DiskRunwayText.h"

namespace dravik {

Rgba resolve(const StoryTint& tint, Appearance appearance) {
    // The generic lambda is instantiated for each kind of colour the tint can hold, so the
    // matching resolve overload is chosen by type.
    return std::visit([appearance](auto token) { return dravik::resolve(token, appearance); }, tint);
}

namespace StoryWording {
namespace {

// "<bytes> <more>" above the dead band, "<bytes> <less>" below it.
std::optional<std::string> moreOrLess(std::int64_t delta, const char* more, const char* less) {
    // Both tests are strict: a change of exactly 67'108'864 bytes is still no change, and one byte
    // more gets words.
    if (delta > kDeadBand) return byteText(delta) + more;
    if (delta < -kDeadBand) return byteText(magnitude(delta)) + less;
    return std::nullopt;
}

}  // namespace

std::string byteText(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

std::int64_t magnitude(std::int64_t bytes) {
    // The lowest 64-bit value has no positive counterpart, and negating it would overflow, so it
    // maps to the highest value instead.
    if (bytes == std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::max();
    return bytes < 0 ? -bytes : bytes;
}

std::int64_t usedSpace(const StorageStoryCheckpoint& point) {
    const std::int64_t used = saturatingSubtract(point.storage.total, point.storage.available);
    // An available figure above the total, say 120 of 100, gives -20 and is reported as 0 used.
    return used < 0 ? 0 : used;
}

std::string changeHeadline(std::int64_t delta) {
    return moreOrLess(delta, " more storage is in use", " less storage is in use")
        .value_or("Storage use is holding steady");
}

std::string capacitySummary(const StorageStoryCheckpoint& latest,
                            const std::optional<StorageStoryComparison>& comparison) {
    const std::string date = DateStyles::abbreviatedDateAndShortTime(latest.capturedAt);
    const std::string used = byteText(usedSpace(latest));
    if (!comparison) return used + " used of " + byteText(latest.storage.total) + " · Checked " + date;
    return byteText(latest.storage.available) + " available · " + used + " used · Checked " + date;
}

std::string availableChangeLabel(std::int64_t delta) {
    return moreOrLess(delta, " more", " less").value_or("No meaningful change");
}

std::string runwayLine(const DiskRunway& runway) {
    std::string line = DiskRunwayText::statusTitle(runway);
    if (const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state))
        line += ", around " + DiskRunwayText::dateLabel(filling->lowAround, filling->days);
    return line;
}

std::string freeChangeSince(const StorageStoryCheckpoint& point, const StorageStoryCheckpoint& latest) {
    // Now minus then: 50 GB free at the point and 30 GB at the latest gives -20 GB, hence "less
    // free now".
    const std::int64_t delta = saturatingSubtract(latest.storage.available, point.storage.available);
    return moreOrLess(delta, " more free now", " less free now").value_or("Same free space as now");
}

std::string periodLabel(const StorageStoryComparison& comparison, StoryChangeScope scope, bool isRewound,
                        bool isCurrent) {
    const Date from = comparison.older.capturedAt;
    const Date to = comparison.newer.capturedAt;
    const std::string fromText = DateStyles::abbreviatedDateAndShortTime(from);
    // A current comparison takes the short form unless the page is rewound and the scope is step;
    // both must hold to force the full period.
    if (isCurrent && !(isRewound && scope == StoryChangeScope::step)) return "Since your map on " + fromText;
    Calendar::refreshTimeZone();  // the day test and the texts use one zone
    const auto fromDay = Calendar::localDayNumber(from);
    const auto toDay = Calendar::localDayNumber(to);
    // Two missing day numbers do not count as equal: unless both exist and match, the end is
    // written with its full date.
    const bool sameDay = fromDay && toDay && *fromDay == *toDay;
    return "From your map on " + fromText + " to " +
           (sameDay ? DateStyles::shortTime(to) : DateStyles::abbreviatedDateAndShortTime(to));
}

std::string signedBytes(std::int64_t bytes) {
    // No dead band applies here, so even a change of one byte is shown with its sign.
    if (bytes > 0) return "+" + byteText(bytes);
    if (bytes == 0) return "0 B";
    return "\u2212" + byteText(magnitude(bytes));
}

std::vector<StorageDomainDelta> meaningfulDomainChanges(const StorageStoryComparison& comparison) {
    std::vector<StorageDomainDelta> out;
    for (const StorageDomainDelta& delta : comparison.domainDeltas())
        if (magnitude(delta.bytes) >= kMeaningfulDomainChange) out.push_back(delta);
    return out;
}

std::vector<ScanCandidate> uniqueCandidates(const std::vector<ScanCandidate>& candidates) {
    std::vector<ScanCandidate> out;
    std::unordered_set<Uuid> seen;
    // insert reports whether the id was new, so one lookup both tests and records it.
    for (const ScanCandidate& candidate : candidates)
        if (seen.insert(candidate.id).second) out.push_back(candidate);
    return out;
}

StoryTint domainTint(StorageDomain domain) {
    switch (domain) {
        case StorageDomain::downloads: return SystemColor::blue;
        case StorageDomain::documents: return SystemColor::indigo;
        case StorageDomain::media: return SystemColor::pink;
        case StorageDomain::developerData: return SystemColor::orange;
        case StorageDomain::applications: return SystemColor::purple;
        case StorageDomain::applicationData: return SystemColor::teal;
        case StorageDomain::otherUserFiles: return TXColor::accentDeep;
        case StorageDomain::otherVolumes: return SystemColor::cyan;
        case StorageDomain::systemManaged: return TXColor::secondary;
        case StorageDomain::unmapped:
        case StorageDomain::other: return TXColor::tertiary;
    }
    // Only a value outside the enumerators arrives here; it takes the same tint as unmapped and
    // other.
    return TXColor::tertiary;
}

}  // namespace StoryWording
}  // namespace dravik
