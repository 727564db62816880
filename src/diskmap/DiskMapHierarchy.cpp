#include "diskmap/DiskMapHierarchy.h"

#include <algorithm>
#include <unordered_map>

#include "core/FinderOrder.h"
#include "core/Saturating.h"

namespace dravik::DiskMapHierarchy {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool restoredOrder(const DiskMapNode& a, const DiskMapNode& b) {
    if (a.size != b.size) return a.size > b.size;
    if (int c = localizedStandardCompare(a.name, b.name)) return c < 0;
    return a.id < b.id;
}

// Works on its own copy so that children move down the levels instead of
// being copied at each one.
DiskMapNode restore(DiskMapNode node) {
    const auto parent = physicalComponents(node.path);
    if (!parent) return node;
    const std::size_t depth = parent->size();

    std::vector<DiskMapNode> kept;
    std::vector<std::string> keyOrder;
    std::unordered_map<std::string, std::vector<DiskMapNode>> groups;
    for (auto& child : node.children) {
        std::optional<std::vector<std::string>> pieces;
        if (!isAggregate(child) && !startsWith(child.id, "trash://")) pieces = physicalComponents(child.path);
        if (!pieces || pieces->size() <= depth || !std::equal(parent->begin(), parent->end(), pieces->begin())) {
            kept.push_back(std::move(child));
            continue;
        }
        std::string key;
        for (std::size_t i = 0; i <= depth; ++i) key += "/" + (*pieces)[i];
        auto [it, inserted] = groups.try_emplace(key);
        if (inserted) keyOrder.push_back(key);
        it->second.push_back(std::move(child));
    }

    for (const auto& key : keyOrder) {
        auto& members = groups[key];
        DiskMapNode folder;
        folder.path = key;
        folder.name = key.substr(key.find_last_of('/') + 1);
        const DiskMapNode* firstDirect = nullptr;
        for (const auto& member : members) {
            folder.size = saturatingAdd(folder.size, member.size);
            if (!firstDirect && member.path == key) firstDirect = &member;
        }
        folder.id = firstDirect ? firstDirect->id : "usage://" + key;
        if (firstDirect) folder.candidate = firstDirect->candidate;
        for (auto& member : members)
            if (member.path == key)
                for (auto& grandchild : member.children) folder.children.push_back(std::move(grandchild));
        for (auto& member : members)
            if (member.path != key) folder.children.push_back(std::move(member));
        kept.push_back(restore(std::move(folder)));
    }

    std::sort(kept.begin(), kept.end(), restoredOrder);
    node.children = std::move(kept);
    return node;
}

}  // namespace

bool isAggregate(const DiskMapNode& node) {
    if (startsWith(node.id, "disk://")) return true;
    if (endsWith(node.id, "/.other") && node.name == "Other folders") return true;
    return node.id == "usage:///Root files";
}

std::optional<std::vector<std::string>> physicalComponents(std::string_view path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (piece == "." || piece == "..") return std::nullopt;
        if (!piece.empty()) pieces.emplace_back(piece);
        start = end + 1;
    }
    return pieces;
}

DiskMapNode restoreChildren(const DiskMapNode& node) { return restore(node); }

}  // namespace dravik::DiskMapHierarchy
