/*
 * Lays a size tree out as nested sectors and indexes them for drawing and lookup. `append` walks
 * the tree parent first into one flat list; the constructor then splits that list by depth,
 * indexes it by node id and hashes it into a signature. Segments and index keys point into the
 * tree, which is why the snapshot holds on to its root. `segment` searches a ring by bisection and
 * relies on `append` having written it in rising angle order.
 */
#include "diskmap/SunburstLayoutSnapshot.h"

#include <algorithm>
#include <bit>

#include "core/Saturating.h"
#include "diskmap/SunburstLayout.h"
#include "platform/SeededHasher.h"

namespace dravik {
namespace {

// The depth-0 sector a segment descends from, handed down unchanged through the recursion. `index`
// counts only siblings of positive size.
struct Branch {
    int index;
    double start;
    double end;
};

// Lays out one list of siblings between `start` and `end` and recurses. No
// minimum angle and no grouping: every node of positive size within the
// depth limit gets a sector, in tree order.
void append(const std::vector<DiskMapNode>& children, int depth, double start, double end,
            const std::optional<Branch>& branch, int maxDepth, std::vector<SunburstSegment>& segments) {
    if (depth >= maxDepth) return;
    std::int64_t total = 0;
    // Ends as the index of the last child with positive size, or stays at the list's size when
    // there is none. Sizes 3, 0, 1 give 2.
    std::size_t last = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].size <= 0) continue;
        total = saturatingAdd(total, children[i].size);
        last = i;
    }
    if (last == children.size() || total <= 0) return;

    // Sizes 3 and 1 over the whole turn from -pi/2: the first sector ends at pi, the second runs
    // from there to 3pi/2.
    const double span = end - start;
    double cursor = start;
    int position = 0;
    for (std::size_t i = 0; i <= last; ++i) {
        const DiskMapNode& child = children[i];
        if (child.size <= 0) continue;
        // The last sector closes exactly on the parent's end, whatever the
        // rounding of those before it.
        const double childEnd = i == last ? end
                                          : cursor + (static_cast<double>(child.size) / static_cast<double>(total)) * span;
        // Only a depth-0 node starts a branch; deeper ones inherit their ancestor's.
        const Branch own = branch ? *branch : Branch{position, cursor, childEnd};
        segments.push_back(SunburstSegment{&child, depth, cursor, childEnd, own.index, own.start, own.end});
        append(child.children, depth + 1, cursor, childEnd, own, maxDepth, segments);
        cursor = childEnd;
        ++position;
    }
}

}  // namespace

// Copies the tree, so the caller's root need not outlive the snapshot.
SunburstLayoutSnapshot::SunburstLayoutSnapshot(const DiskMapNode& root, int maxDepth)
    : SunburstLayoutSnapshot(std::make_shared<const DiskMapNode>(root), maxDepth) {}

SunburstLayoutSnapshot::SunburstLayoutSnapshot(std::shared_ptr<const DiskMapNode> root, int maxDepth)
    : m_root(std::move(root)) {
    auto made = std::make_shared<Rings>();
    Rings& r = *made;
    // The root gets no sector itself; its children form depth 0.
    if (m_root->size > 0 && maxDepth > 0)
        append(m_root->children, 0, SunburstLayout::startRadians, SunburstLayout::endRadians, std::nullopt, maxDepth,
               r.segments);

    // Starts at 1 so that a layout without segments still has one, empty, ring.
    int rings = 1;
    for (const auto& s : r.segments) rings = std::max(rings, s.depth + 1);
    r.segmentsByDepth.resize(static_cast<std::size_t>(rings));
    r.nodesByID.reserve(r.segments.size());
    r.segmentsByID.reserve(r.segments.size());
    SeededHasher hasher;
    for (const auto& s : r.segments) {
        r.segmentsByDepth[static_cast<std::size_t>(s.depth)].push_back(s);
        // Should two nodes carry the same id, the later one in tree order wins in both tables,
        // while the segment list and the signature still take in both.
        r.nodesByID.insert_or_assign(std::string_view(s.node->id), s.node);
        r.segmentsByID.insert_or_assign(std::string_view(s.node->id), s);
        // The signature covers id, size, depth and the exact bits of the angles. A node's name is
        // not part of it, so a changed name alone leaves it the same.
        hasher.combine(std::string_view(s.node->id));
        hasher.combine(static_cast<std::uint64_t>(s.node->size));
        hasher.combine(static_cast<std::uint64_t>(static_cast<std::int64_t>(s.depth)));
        hasher.combine(std::bit_cast<std::uint64_t>(s.startRadians));
        hasher.combine(std::bit_cast<std::uint64_t>(s.endRadians));
    }
    r.signature = static_cast<std::int64_t>(hasher.finalize());
    r.leafCount = m_root->leafCount();
    m_rings = std::move(made);
}

const SunburstLayoutSnapshot& SunburstLayoutSnapshot::empty() {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // safe across threads.
    static const SunburstLayoutSnapshot layout = [] {
        DiskMapNode root;
        root.id = "disk://root";
        root.path = "/";
        return SunburstLayoutSnapshot(root, 5);
    }();
    return layout;
}

std::optional<SunburstSegment> SunburstLayoutSnapshot::segment(double angle, int depth) const {
    if (depth < 0 || depth >= ringCount()) return std::nullopt;
    const auto& ring = m_rings->segmentsByDepth[static_cast<std::size_t>(depth)];
    // Segments ending at or before the angle are passed over, so a shared
    // boundary belongs to the later segment.
    auto it = std::partition_point(ring.begin(), ring.end(),
                                   [angle](const SunburstSegment& s) { return s.endRadians <= angle; });
    // The segment found may begin after the angle, where the parent has no sector at this depth;
    // that is a miss. The negated comparison makes a NaN angle a miss too.
    if (it == ring.end() || !(angle >= it->startRadians)) return std::nullopt;
    return *it;
}

}  // namespace dravik
