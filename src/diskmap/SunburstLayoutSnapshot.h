#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diskmap/DiskMapNode.h"
#include "diskmap/SunburstSegment.h"

namespace dravik {

// The sunburst of one node: rings of sectors whose angles are proportional
// to bytes, computed once so that drawing and pointer tracking only read.
// An immutable value; copies share the laid-out tree and the rings computed
// from it, so a copy costs a reference count and every segment and map
// entry of a copy stays valid.
class SunburstLayoutSnapshot {
public:
    // Lays out the children of `root` in at most `maxDepth` rings. The tree
    // is shared, never changed: an aliasing pointer lays out a node inside a
    // bigger tree without copying it.
    SunburstLayoutSnapshot(std::shared_ptr<const DiskMapNode> root, int maxDepth);
    // The same for a copy of `root`.
    SunburstLayoutSnapshot(const DiskMapNode& root, int maxDepth);

    // The layout of an empty "disk://root": no segments, one empty ring.
    static const SunburstLayoutSnapshot& empty();

    const DiskMapNode& root() const { return *m_root; }
    // Pre-order: a segment before its descendants, siblings in tree order.
    const std::vector<SunburstSegment>& segments() const { return m_rings->segments; }
    // ringCount() lists, each in ascending angle.
    const std::vector<std::vector<SunburstSegment>>& segmentsByDepth() const { return m_rings->segmentsByDepth; }
    // One entry per segment id (a later segment with the same id wins);
    // keys view the ids in the shared tree.
    const std::unordered_map<std::string_view, const DiskMapNode*>& nodesByID() const { return m_rings->nodesByID; }
    const std::unordered_map<std::string_view, SunburstSegment>& segmentsByID() const { return m_rings->segmentsByID; }
    int ringCount() const { return static_cast<int>(m_rings->segmentsByDepth.size()); }
    // Of the whole tree, regardless of the depth limit and of zero sizes.
    std::int64_t leafCount() const { return m_rings->leafCount; }
    // A hash of the geometry (ids, sizes, rings, angles), seeded per process:
    // comparable within one run only, never stored.
    std::int64_t signature() const { return m_rings->signature; }

    // The segment of ring `depth` whose extent holds `angle` (already
    // normalised into [startRadians, endRadians)); nothing in a gap, past the
    // last sector or outside the rings.
    std::optional<SunburstSegment> segment(double angle, int depth) const;

private:
    // Everything laid out from the tree; written once by the constructor,
    // then only read, so copies on any thread share it.
    struct Rings {
        std::vector<SunburstSegment> segments;
        std::vector<std::vector<SunburstSegment>> segmentsByDepth;
        std::unordered_map<std::string_view, const DiskMapNode*> nodesByID;
        std::unordered_map<std::string_view, SunburstSegment> segmentsByID;
        std::int64_t leafCount = 1;
        std::int64_t signature = 0;
    };

    std::shared_ptr<const DiskMapNode> m_root;
    std::shared_ptr<const Rings> m_rings;
};

}  // namespace dravik
