#include "diskmap/DiskMapPresentationBuilding.h"

#include <algorithm>

#include "core/PathRules.h"
#include "diskmap/DiskMapTree.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

// Shown inside its parent rather than as a column of its own: a plain leaf.
// Held files and a final residual are shown as themselves.
bool endsPathAtParent(const DiskMapNode& node) {
    if (!node.children.empty()) return false;
    if (node.id == "disk://hidden/residual" && !DiskMapTree::isUnfinishedResidualName(node.name)) return false;
    return !node.id.starts_with("disk://hidden/held/");
}

// Appends to `path` the nodes below `node` that lead to `target`, after
// `node` itself; false (and `path` as it was) when none does.
bool appendPath(std::string_view target, const DiskMapNode& node, std::vector<const DiskMapNode*>& path,
                const std::stop_token& stop) {
    throwIfStopped(stop);
    path.push_back(&node);
    if (node.id == target) return true;
    for (const auto& child : node.children) {
        throwIfStopped(stop);
        if (child.id == target) {
            if (!endsPathAtParent(child)) path.push_back(&child);
            return true;
        }
        if (appendPath(target, child, path, stop)) return true;
    }
    path.pop_back();
    return false;
}

// A cleanable candidate with its path standardised once per presentation.
struct Eligible {
    std::size_t order;  // its place in the caller's list
    std::string_view path;
    std::shared_ptr<const ScanCandidate> candidate;
};

bool isEligible(const ScanCandidate& c) {
    return c.safety != SafetyLevel::protected_ && c.recovery == RecoveryMethod::trash &&
           c.state == CandidateState::available && PathRules::isAbsolute(c.path);
}

// The candidates of the visible rows. Eligible candidates are kept sorted by
// path, so the candidates at or inside a row are two ranges found by binary
// search instead of a pass over every candidate per row.
class RowCandidates {
public:
    RowCandidates(const std::vector<ScanCandidate>& candidates, const std::stop_token& stop) : m_stop(stop) {
        m_storage.reserve(candidates.size());  // views below point into it: never reallocated
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const ScanCandidate& c = candidates[i];
            if (!isEligible(c)) continue;
            throwIfStopped(stop);
            m_storage.emplace_back();
            const std::string_view path = PathRules::standardizedView(c.path, m_storage.back());
            m_eligible.push_back(Eligible{i, path, std::make_shared<const ScanCandidate>(c)});
        }
        std::sort(m_eligible.begin(), m_eligible.end(), [](const Eligible& a, const Eligible& b) {
            return a.path != b.path ? a.path < b.path : a.order < b.order;
        });
    }

    // Fills the row's lists: every own and inside candidate, and for the bulk
    // list the own ones and the inside ones not in the Trash, in the
    // caller's order.
    void fill(const DiskMapNode& row, DiskMapPresentation& presentation) const {
        auto& all = presentation.candidatesByNodeID[row.id];
        auto& bulk = presentation.bulkCandidatesByNodeID[row.id];
        all.clear();
        bulk.clear();
        if (!PathRules::isAbsolute(row.path)) return;  // a pseudo-node

        std::string storage;
        const std::string_view rowPath = PathRules::standardizedView(row.path, storage);
        const std::string prefix = rowPath == "/" ? std::string("/") : std::string(rowPath) + "/";
        std::vector<std::pair<const Eligible*, bool>> found;  // with whether it is the row's own item
        auto byPath = [](const Eligible& e, std::string_view p) { return e.path < p; };
        for (auto it = std::lower_bound(m_eligible.begin(), m_eligible.end(), rowPath, byPath);
             it != m_eligible.end() && it->path == rowPath; ++it) {
            throwIfStopped(m_stop);
            found.emplace_back(&*it, true);
        }
        for (auto it = std::lower_bound(m_eligible.begin(), m_eligible.end(), std::string_view(prefix), byPath);
             it != m_eligible.end() && it->path.starts_with(prefix); ++it) {
            throwIfStopped(m_stop);
            if (it->path != rowPath) found.emplace_back(&*it, false);
        }
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
        all.reserve(found.size());
        for (const auto& [e, own] : found) {
            all.push_back(e->candidate);
            if (own || e->candidate->category != ScanCategory::trash) bulk.push_back(e->candidate);
        }
    }

private:
    std::stop_token m_stop;
    std::vector<std::string> m_storage;
    std::vector<Eligible> m_eligible;
};

}  // namespace

std::optional<std::vector<const DiskMapNode*>> folderPath(std::string_view targetID, const DiskMapNode& from,
                                                          std::stop_token stop) {
    std::vector<const DiskMapNode*> path;
    if (!appendPath(targetID, from, path, stop)) return std::nullopt;
    return path;
}

DiskMapPresentation makePresentation(DiskMapNode rootNode, const std::vector<ScanCandidate>& candidates,
                                     const StorageSnapshot& storage, DiskMapAccessLevel accessLevel,
                                     const std::string& selectedNodeID, std::stop_token stop) {
    return makePresentation(std::make_shared<const DiskMapNode>(std::move(rootNode)), candidates, storage, accessLevel,
                            selectedNodeID, std::move(stop));
}

DiskMapPresentation makePresentation(std::shared_ptr<const DiskMapNode> sharedRoot,
                                     const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                                     DiskMapAccessLevel accessLevel, const std::string& selectedNodeID,
                                     std::stop_token stop) {
    DiskMapPresentation p;
    p.root = std::move(sharedRoot);
    p.accessLevel = accessLevel;
    p.storage = storage;
    const DiskMapNode& root = *p.root;

    auto breadcrumb = folderPath(selectedNodeID, root, stop);
    p.breadcrumbNodes = breadcrumb ? std::move(*breadcrumb) : std::vector<const DiskMapNode*>{&root};
    p.currentNode = p.breadcrumbNodes.back();
    throwIfStopped(stop);

    // A leaf is drawn as one full ring around its own centre.
    std::shared_ptr<const DiskMapNode> centre;
    if (!p.currentNode->children.empty()) {
        centre = std::shared_ptr<const DiskMapNode>(p.root, p.currentNode);
    } else {
        DiskMapNode ring;
        ring.id = p.currentNode->id;
        ring.name = p.currentNode->name;
        ring.path = p.currentNode->path;
        ring.size = p.currentNode->size;
        ring.children.push_back(*p.currentNode);
        centre = std::make_shared<const DiskMapNode>(std::move(ring));
    }
    p.layout = SunburstLayoutSnapshot(std::move(centre), 5);
    throwIfStopped(stop);

    const RowCandidates rows(candidates, stop);
    for (const DiskMapNode* column : p.breadcrumbNodes) {
        throwIfStopped(stop);
        p.columnLayouts.insert_or_assign(column->id,
                                         SunburstLayoutSnapshot(std::shared_ptr<const DiskMapNode>(p.root, column), 1));
        for (const auto& row : column->children) {
            throwIfStopped(stop);
            rows.fill(row, p);
        }
    }
    throwIfStopped(stop);
    return p;
}

DiskMapPresentation makePresentation(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                                     const DiskMapInventorySnapshot* inventory, DiskMapAccessLevel accessLevel,
                                     bool inventoryIsNormalized, const StorageVolume& volume,
                                     const std::vector<ProtectedSpacePart>& protectedSpace,
                                     const std::vector<HeldFile>& heldFiles, const std::string& selectedNodeID,
                                     std::stop_token stop, const VolumeInfo& volumes) {
    throwIfStopped(stop);
    DiskMapNode root = DiskMapTree::make(
        candidates, storage, inventory ? &inventory->root : nullptr, inventory && inventory->isFinished,
        inventory && inventory->provenance == DiskMapSnapshotProvenance::livePartial, accessLevel, volume.name,
        volume.mountPath, inventoryIsNormalized, protectedSpace, heldFiles, stop, volumes);
    throwIfStopped(stop);
    return makePresentation(std::move(root), candidates, storage, accessLevel, selectedNodeID, stop);
}

}  // namespace dravik
