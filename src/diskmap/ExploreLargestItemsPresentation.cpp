#include "diskmap/ExploreLargestItemsPresentation.h"

#include <algorithm>

#include "core/LinuxWords.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "diskmap/DiskMapHierarchy.h"

namespace dravik {

std::vector<const DiskMapNode*> largestItems(const DiskMapNode& root, std::int64_t minimum, const std::string& query) {
    // Only the largest few are kept, in a heap whose top is the smallest
    // kept: ordered by size, then walk order, it keeps what a stable sort of
    // every match would, without holding every match.
    struct Found {
        std::int64_t size;
        std::size_t order;
        const DiskMapNode* node;
    };
    const auto larger = [](const Found& a, const Found& b) {
        return a.size != b.size ? a.size > b.size : a.order < b.order;
    };
    std::vector<Found> kept;
    kept.reserve(kLargestItemsLimit);
    std::size_t order = 0;
    std::vector<const DiskMapNode*> stack;
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const DiskMapNode* node = stack.back();
        stack.pop_back();
        if (!node->children.empty()) {
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(&*it);
            continue;
        }
        if (node->size < minimum || node->path.empty() || node->path.front() != '/') continue;
        if (kept.size() == kLargestItemsLimit && node->size <= kept.front().size) continue;  // later ties lose
        if (DiskMapHierarchy::isAggregate(*node)) continue;
        if (!query.empty() && !containsIgnoringCase(node->name, query) && !containsIgnoringCase(node->path, query))
            continue;
        if (kept.size() == kLargestItemsLimit) {
            std::pop_heap(kept.begin(), kept.end(), larger);
            kept.pop_back();
        }
        kept.push_back({node->size, order++, node});
        std::push_heap(kept.begin(), kept.end(), larger);
    }
    std::sort(kept.begin(), kept.end(), larger);
    std::vector<const DiskMapNode*> items;
    items.reserve(kept.size());
    for (const Found& f : kept) items.push_back(f.node);
    return items;
}

const std::vector<const DiskMapNode*>& LargestItemsCache::items(const std::shared_ptr<const DiskMapNode>& root,
                                                                std::int64_t minimum, const std::string& query) {
    const bool same = root && !m_root.expired() && m_root.lock() == root && m_rootAddress == root.get() &&
                      m_minimum == minimum && m_query == query;
    if (same) return m_items;
    m_root = root;
    m_rootAddress = root.get();
    m_minimum = minimum;
    m_query = query;
    m_items = root ? largestItems(*root, minimum, query) : std::vector<const DiskMapNode*>{};
    if (root) ++m_walks;
    return m_items;
}

std::string abbreviatingHome(const std::string& path, const std::string& home) {
    if (home.empty() || home == "/") return path;
    if (path == home) return "~";
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}

double largestItemBarWidth(std::int64_t size, std::int64_t largest) {
    const double divisor = largest >= 2 ? static_cast<double>(largest) : 1.0;
    return std::max(4.0, static_cast<double>(size) * 80.0 / divisor);
}

namespace {

LargestItemRowPresentation row(const DiskMapNode& node, std::int64_t largest, const LargestItemsInputs& in) {
    LargestItemRowPresentation r;
    r.node = &node;
    r.name = repairedUTF8(node.name);
    r.displayedPath = repairedUTF8(abbreviatingHome(node.path, in.home));
    if (in.describeArea) r.area = in.describeArea(node.path);
    r.toolTip = r.name + "\n" + (r.area ? r.area->label + " · " : std::string()) + r.displayedPath;
    r.barWidth = largestItemBarWidth(node.size, largest);
    r.sizeText = SharedFormatters::shared().bytes(node.size);
    r.finderAccessibilityLabel = LinuxWords::showItemInFileManager(r.name);
    r.mapAccessibilityLabel = "Show " + r.name + " on the map";

    std::optional<ScanCandidate> own;
    if (node.candidate)
        own = *node.candidate;
    else if (in.cleanupCandidate)
        own = in.cleanupCandidate(node.path);

    DiskMapPresentation::CandidateList listed;
    if (in.bulkCandidatesByNodeID) {
        auto it = in.bulkCandidatesByNodeID->find(node.id);
        if (it != in.bulkCandidatesByNodeID->end()) listed = it->second;
    }
    const std::function<bool(const ScanCandidate&)> withheld =
        in.isWithheld ? in.isWithheld : [](const ScanCandidate&) { return false; };
    for (const auto& candidate : DiskMapPresentation::bulkCandidates(listed, node, withheld)) {
        if (own && candidate->id == own->id) continue;
        if (candidate->isSelectable()) r.candidates.push_back(*candidate);
    }
    if (own && own->isSelectable()) r.candidates.push_back(*own);

    r.inCleanup = !r.candidates.empty() &&
                  std::all_of(r.candidates.begin(), r.candidates.end(),
                              [&](const ScanCandidate& c) { return in.selectedCandidateIDs.contains(c.id); });
    if (!r.candidates.empty()) {
        r.action = LargestItemRowPresentation::Action::setInCleanup;
        r.actionTitle = r.inCleanup ? "Remove from cleanup" : "Add to cleanup";
    } else if (in.canPickForCleanup && in.canPickForCleanup(node.path)) {
        r.action = LargestItemRowPresentation::Action::pick;
        r.actionTitle = "Add to cleanup";
    }
    return r;
}

}  // namespace

LargestItemsPresentation presentLargestItems(const LargestItemsInputs& in) {
    LargestItemsPresentation p;
    if (!in.root) {
        p.state = in.isMapping ? LargestItemsPresentation::State::mapping : LargestItemsPresentation::State::mapFirst;
        p.emptySymbol = "list.bullet.rectangle";
        p.emptyTitle = in.isMapping ? "Mapping this disk…" : "Map this disk first";
        p.emptyMessage = "The list shows the largest folders and files from the storage map. Switch to Map to start it.";
        return p;
    }
    p.state = LargestItemsPresentation::State::list;
    static const std::vector<const DiskMapNode*> none;
    const auto& items = in.items ? *in.items : none;
    p.countText = std::to_string(items.size()) + " item" + (items.size() == 1 ? "" : "s") +
                  (in.isMapping ? " so far" : "");
    p.nothingMatches = items.empty();
    if (items.empty()) {
        p.emptySymbol = "line.3.horizontal.decrease.circle";
        p.emptyTitle = "Nothing matches";
        p.emptyMessage = "Try a smaller minimum size or a different search.";
        return p;
    }
    const std::int64_t largest = items.front()->size;
    p.rows.reserve(items.size());
    for (const DiskMapNode* node : items) p.rows.push_back(row(*node, largest, in));
    return p;
}

}  // namespace dravik
