#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Date.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StorageStoryComparison.h"

namespace dravik {

// The Story's tolerance: two points of one volume whose totals differ by at
// most this much belong to the same volume size, and a change of used or
// free space of at most this much is no change (64 MiB).
inline constexpr std::int64_t kStoryToleranceBytes = 67'108'864;

// Whether two volume totals are one volume size: both positive and at most
// the tolerance apart.
constexpr bool sameStoryVolumeSize(std::int64_t a, std::int64_t b) {
    // Both positive, so the difference cannot overflow.
    return a > 0 && b > 0 && (a > b ? a - b : b - a) <= kStoryToleranceBytes;
}

// The timeline of one volume and the rules that pick the points worth
// comparing: free-space readings for the headline, maps for the change per
// storage domain, maps with folder trees for the folder changes.
//
// A value, cheap to copy: copies share one immutable sorted list and the
// selections derived from it once, when the analysis is made; every answer
// equals a fresh computation over that list. Safe to read from any thread.
class StorageStoryAnalysis {
    struct Timeline;

public:
    // Some of the analysis's checkpoints, in list order. Holds the list, so
    // it stays valid after the analysis that gave it is gone.
    class Points {
    public:
        class iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = StorageStoryCheckpoint;
            using difference_type = std::ptrdiff_t;
            using pointer = const StorageStoryCheckpoint*;
            using reference = const StorageStoryCheckpoint&;

            iterator() = default;
            reference operator*() const { return **m_at; }
            pointer operator->() const { return *m_at; }
            reference operator[](difference_type n) const { return *m_at[n]; }
            iterator& operator++() { ++m_at; return *this; }
            iterator operator++(int) { iterator was = *this; ++m_at; return was; }
            iterator& operator--() { --m_at; return *this; }
            iterator operator--(int) { iterator was = *this; --m_at; return was; }
            iterator& operator+=(difference_type n) { m_at += n; return *this; }
            iterator& operator-=(difference_type n) { m_at -= n; return *this; }
            friend iterator operator+(iterator i, difference_type n) { return i += n; }
            friend iterator operator+(difference_type n, iterator i) { return i += n; }
            friend iterator operator-(iterator i, difference_type n) { return i -= n; }
            friend difference_type operator-(iterator a, iterator b) { return a.m_at - b.m_at; }
            friend auto operator<=>(iterator a, iterator b) = default;
            friend bool operator==(iterator a, iterator b) = default;

        private:
            friend class Points;
            explicit iterator(const StorageStoryCheckpoint* const* at) : m_at(at) {}
            const StorageStoryCheckpoint* const* m_at = nullptr;
        };

        std::size_t size() const { return m_points->size(); }
        bool empty() const { return m_points->empty(); }
        const StorageStoryCheckpoint& operator[](std::size_t index) const { return *(*m_points)[index]; }
        const StorageStoryCheckpoint& front() const { return *m_points->front(); }
        const StorageStoryCheckpoint& back() const { return *m_points->back(); }
        iterator begin() const { return iterator(m_points->data()); }
        iterator end() const { return iterator(m_points->data() + m_points->size()); }

    private:
        friend class StorageStoryAnalysis;
        Points(std::shared_ptr<const Timeline> owner, const std::vector<const StorageStoryCheckpoint*>* points)
            : m_owner(std::move(owner)), m_points(points) {}
        std::shared_ptr<const Timeline> m_owner;
        const std::vector<const StorageStoryCheckpoint*>* m_points;
    };

    // Sorts the checkpoints stably by capture date, equal dates by id in
    // byte order. The newest checkpoint's volume is the reference volume.
    explicit StorageStoryAnalysis(std::vector<StorageStoryCheckpoint> checkpoints = {});

    // Oldest first.
    const std::vector<StorageStoryCheckpoint>& checkpoints() const;

    // The free-space points of the reference volume at its current size
    // (totals within the tolerance of the newest checkpoint's), with runs of
    // near-identical readings counted once by their latest point.
    Points currentCapacityPoints() const;
    // The two newest comparable capacity points.
    std::optional<StorageStoryComparison> capacityComparison() const;
    // The reference volume's maps that carry a folder tree, held or saved.
    Points detailedMaps() const;

    // The newest map against the newest one of its access level captured
    // at or before `date`, across scanner revisions, when their domains are
    // comparable.
    std::optional<StorageStoryComparison> domainComparisonSince(Date date) const;
    // The newest detailed map against the newest detailed map captured at
    // or before `date`, when the two are comparable maps; no older map is
    // tried in its place.
    std::optional<StorageStoryComparison> folderComparisonSince(Date date) const;
    // The step that ends at the newest map captured at or before `date`:
    // against the newest map before it of the same access level and scanner
    // revision, when their domains are comparable.
    std::optional<StorageStoryComparison> domainComparisonEndingAt(Date date) const;
    // The step that ends at the newest detailed map captured at or before
    // `date`: against the newest comparable detailed map before it.
    std::optional<StorageStoryComparison> folderComparisonEndingAt(Date date) const;
    // Whether either step ending in the distant future exists.
    bool hasMapComparison() const;

    // Same access level, same scanner revision and close totals.
    static bool mapsAreComparable(const StorageStoryCheckpoint& a, const StorageStoryCheckpoint& b);
    // The change of used space from `after` to `until`, when `until` is
    // strictly later, of the same volume with a close total, and the change
    // is at least 1,000,000,000 bytes either way.
    static std::optional<std::int64_t> usedChange(const StorageStoryCheckpoint& after,
                                                  const StorageStoryCheckpoint& until);

private:
    std::shared_ptr<const Timeline> m_timeline;
};

}  // namespace dravik
