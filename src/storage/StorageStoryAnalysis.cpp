/*
 * Picks which checkpoints of a timeline to compare. The constructor sorts the list once and
 * derives three selections of pointers into it: capacity points, disk maps, and maps with folder
 * trees. The comparison queries then search one selection from its newest end or from a cut-off
 * date, relying on the time order the selections inherit from the list. List and selections sit
 * behind one shared pointer to const, so copies of the analysis and the Points views read the same
 * data.
 */
#include "storage/StorageStoryAnalysis.h"

#include <algorithm>

#include "core/Saturating.h"

namespace dravik {
namespace {

using Checkpoint = StorageStoryCheckpoint;
using Selection = std::vector<const Checkpoint*>;

// Readings this close in time are one observation seen twice; a point of
// another source is the same observation for up to half a day.
constexpr double kSameSourceMergeSeconds = 600;
constexpr double kOtherSourceMergeSeconds = 43'200;
constexpr std::int64_t kUsedChangeMinimum = 1'000'000'000;

// Wraps the shared size rule, which also refuses totals of 0 or less, so two checkpoints without a
// usable total do not match each other.
bool closeTotals(const Checkpoint& a, const Checkpoint& b) {
    return sameStoryVolumeSize(a.storage.total, b.storage.total);
}

// This and sameRevision() compare optionals, so two checkpoints that both lack the value count as
// equal.
bool sameAccessLevel(const Checkpoint& a, const Checkpoint& b) { return a.accessLevel == b.accessLevel; }
bool sameRevision(const Checkpoint& a, const Checkpoint& b) { return a.scannerRevision == b.scannerRevision; }
// Comparing the optional with true fails both for an absent flag and for a stored false, so a
// record without a tree in memory counts only when its tree was archived.
bool holdsFolders(const Checkpoint& c) { return c.folders || c.foldersSaved == true; }

// A later point that merges into the run its anchor began.
bool mergesInto(const Checkpoint& point, const Checkpoint& anchor) {
    // Saturates, because stored readings may hold extreme values whose plain difference would
    // overflow.
    const std::int64_t freeChange = saturatingSubtract(point.storage.available, anchor.storage.available);
    if (saturatingMagnitude(freeChange) > kStoryToleranceBytes) return false;
    // Not negative, since points arrive in time order. With steady free space, a point of the same
    // source merges at 599 seconds but not at 600, while a map taken six hours after a capacity
    // reading still merges with it.
    const double elapsed = point.capturedAt - anchor.capturedAt;
    return elapsed < kSameSourceMergeSeconds || (point.source != anchor.source && elapsed < kOtherSourceMergeSeconds);
}

// Needs the sorted list: the last checkpoint sets the volume and size that the others must match,
// and runs form only between points that arrive oldest first.
Selection capacityPoints(const std::vector<Checkpoint>& checkpoints) {
    Selection points;
    if (checkpoints.empty()) return points;
    const Checkpoint& newest = checkpoints.back();
    if (newest.storage.total < 1) return points;
    const Checkpoint* anchor = nullptr;
    for (const Checkpoint& c : checkpoints) {
        if (c.volumeID != newest.volumeID || c.storage.total < 1) continue;
        // Both totals are at least 1, so the difference cannot overflow.
        if (saturatingMagnitude(c.storage.total - newest.storage.total) > kStoryToleranceBytes) continue;
        if (anchor && mergesInto(c, *anchor)) {
            // The latest point stands for the run, but the anchor stays at the run's first point,
            // so a long chain of close readings cannot merge without end. Readings of one source
            // at 0, 400 and 800 seconds with steady free space give two points, 400 and 800,
            // because 800 is measured from 0.
            points.back() = &c;
        } else {
            points.push_back(&c);
            anchor = &c;
        }
    }
    return points;
}

// The newest point of a selection captured at or before `date`, as an index.
std::optional<std::size_t> newestAtOrBefore(const Selection& selection, Date date) {
    // The test runs before the decrement, so the unsigned index visits size - 1 down to 0 and an
    // empty selection ends at once.
    for (std::size_t i = selection.size(); i-- > 0;)
        if (selection[i]->capturedAt <= date) return i;
    return std::nullopt;
}

// Drops a pair that fails the domain checks, for which domainDeltas() would only give an empty
// list.
std::optional<StorageStoryComparison> ifComparableDomains(StorageStoryComparison comparison) {
    if (!comparison.hasComparableDomains()) return std::nullopt;
    return comparison;
}

}  // namespace

// The selections hold raw pointers into `checkpoints`, so the list must not grow, shrink or be
// reordered once they are filled, and a copy of this struct would still point into the original's
// list.
struct StorageStoryAnalysis::Timeline {
    std::vector<Checkpoint> checkpoints;  // sorted; the selections point into it
    Selection capacityPoints;
    Selection maps;  // the reference volume's disk maps
    Selection detailedMaps;
};

StorageStoryAnalysis::StorageStoryAnalysis(std::vector<StorageStoryCheckpoint> checkpoints) {
    // Built in place and never moved afterwards, so the selections' pointers hold.
    auto timeline = std::make_shared<Timeline>();
    timeline->checkpoints = std::move(checkpoints);
    auto& list = timeline->checkpoints;
    // The id settles equal capture times, so which of two simultaneous checkpoints counts as
    // newest does not depend on the order they were passed in.
    const auto earlier = [](const Checkpoint& a, const Checkpoint& b) {
        if (a.capturedAt != b.capturedAt) return a.capturedAt < b.capturedAt;
        return a.id < b.id;
    };
    // The Story is saved in time order: sorting it anyway would copy half of
    // it into a fresh buffer and move every checkpoint through it.
    if (!std::is_sorted(list.begin(), list.end(), earlier)) std::stable_sort(list.begin(), list.end(), earlier);
    // Selections are filled only after the sort, which moves checkpoints between the slots their
    // pointers refer to.
    timeline->capacityPoints = capacityPoints(list);
    if (!list.empty()) {
        const std::string& reference = list.back().volumeID;
        for (const Checkpoint& c : list) {
            if (c.source != StorageStorySource::diskMap || c.volumeID != reference) continue;
            timeline->maps.push_back(&c);
            if (holdsFolders(c)) timeline->detailedMaps.push_back(&c);
        }
    }
    // Becomes a pointer to const here, so no later call can alter the list or the selections that
    // copies share.
    m_timeline = std::move(timeline);
}

const std::vector<StorageStoryCheckpoint>& StorageStoryAnalysis::checkpoints() const {
    return m_timeline->checkpoints;
}

StorageStoryAnalysis::Points StorageStoryAnalysis::currentCapacityPoints() const {
    return Points(m_timeline, &m_timeline->capacityPoints);
}

StorageStoryAnalysis::Points StorageStoryAnalysis::detailedMaps() const {
    return Points(m_timeline, &m_timeline->detailedMaps);
}

std::optional<StorageStoryComparison> StorageStoryAnalysis::capacityComparison() const {
    // The compatible pair: the newest point and the newest one before it of
    // the same volume with a close total.
    const Selection& points = m_timeline->capacityPoints;
    if (points.empty()) return std::nullopt;
    // This is the list's last checkpoint itself: it matches its own volume and size, and whether
    // it opens a run or merges into one, it ends up as the last point.
    const Checkpoint& newest = *points.back();
    // The first index visited is size - 2, the point just before the newest; with a single point
    // the loop does not run.
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        const Checkpoint& older = *points[i];
        if (older.volumeID == newest.volumeID && closeTotals(older, newest))
            return StorageStoryComparison{older, newest, false};
    }
    return std::nullopt;
}

std::optional<StorageStoryComparison> StorageStoryAnalysis::domainComparisonSince(Date date) const {
    const Selection& maps = m_timeline->maps;
    if (maps.empty()) return std::nullopt;
    const Checkpoint& newest = *maps.back();
    // Maps read with another access level are passed over.
    for (std::size_t i = maps.size(); i-- > 0;) {
        const Checkpoint& map = *maps[i];
        if (!(map.capturedAt <= date) || !sameAccessLevel(map, newest)) continue;
        // A date at or after the newest map finds that map first. Nothing has been mapped since
        // then, so there is no answer, rather than a comparison with some earlier map.
        if (map.id == newest.id) return std::nullopt;
        // The first match decides: if its domains are not comparable, no older map is tried. The
        // `true` admits a pair from different scanner revisions, which the steps ending at a date
        // do not.
        return ifComparableDomains({map, newest, true});
    }
    return std::nullopt;
}

std::optional<StorageStoryComparison> StorageStoryAnalysis::folderComparisonSince(Date date) const {
    const Selection& maps = m_timeline->detailedMaps;
    const auto found = newestAtOrBefore(maps, date);
    if (!found) return std::nullopt;
    const Checkpoint& newest = *maps.back();
    const Checkpoint& older = *maps[*found];
    if (older.id == newest.id || !mapsAreComparable(older, newest)) return std::nullopt;
    return StorageStoryComparison{older, newest, false};
}

std::optional<StorageStoryComparison> StorageStoryAnalysis::domainComparisonEndingAt(Date date) const {
    const Selection& maps = m_timeline->maps;
    const auto found = newestAtOrBefore(maps, date);
    if (!found) return std::nullopt;
    const Checkpoint& newer = *maps[*found];
    // The decrement comes before the first use, so the search starts just before the ending map
    // and never pairs it with itself.
    for (std::size_t i = *found; i-- > 0;) {
        const Checkpoint& older = *maps[i];
        if (sameAccessLevel(older, newer) && sameRevision(older, newer)) return ifComparableDomains({older, newer, false});
    }
    return std::nullopt;
}

std::optional<StorageStoryComparison> StorageStoryAnalysis::folderComparisonEndingAt(Date date) const {
    const Selection& maps = m_timeline->detailedMaps;
    const auto found = newestAtOrBefore(maps, date);
    if (!found) return std::nullopt;
    const Checkpoint& newer = *maps[*found];
    for (std::size_t i = *found; i-- > 0;) {
        const Checkpoint& older = *maps[i];
        // Comparability is part of the search here, so a map with another access level, revision
        // or volume size is passed over and an older one may still match, unlike in
        // folderComparisonSince().
        if (mapsAreComparable(older, newer)) return StorageStoryComparison{older, newer, false};
    }
    return std::nullopt;
}

bool StorageStoryAnalysis::hasMapComparison() const {
    // The distant future lies past real capture dates, so both steps end at the newest map of
    // their selection. One existing step is enough; the domain step is computed only when the
    // folder step is missing.
    return folderComparisonEndingAt(Date::distantFuture()).has_value() ||
           domainComparisonEndingAt(Date::distantFuture()).has_value();
}

bool StorageStoryAnalysis::mapsAreComparable(const StorageStoryCheckpoint& a, const StorageStoryCheckpoint& b) {
    return sameAccessLevel(a, b) && sameRevision(a, b) && closeTotals(a, b);
}

std::optional<std::int64_t> StorageStoryAnalysis::usedChange(const StorageStoryCheckpoint& after,
                                                             const StorageStoryCheckpoint& until) {
    if (!(until.capturedAt > after.capturedAt) || until.volumeID != after.volumeID || !closeTotals(after, until))
        return std::nullopt;
    // Used space is negative when a reading reports more free than total bytes; it counts as 0 so
    // that it cannot inflate the change.
    const std::int64_t change =
        saturatingSubtract(std::max<std::int64_t>(until.usedBytes(), 0), std::max<std::int64_t>(after.usedBytes(), 0));
    // The sign survives the check: from 100 to 98.5 billion bytes used gives -1,500,000,000, while
    // from 100 to 99.2 billion gives no answer.
    if (saturatingMagnitude(change) < kUsedChangeMinimum) return std::nullopt;
    return change;
}

}  // namespace dravik
