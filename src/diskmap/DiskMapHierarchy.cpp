#include "diskmap/DiskMapHierarchy.h"

#include <algorithm>

#include "core/FinderOrder.h"
#include "core/Saturating.h"

namespace dravik::DiskMapHierarchy {
namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool restoredOrder(const DiskMapNode& a, const DiskMapNode& b) {
    if (a.size != b.size) return a.size > b.size;
    if (int c = localizedStandardCompare(a.name, b.name)) return c < 0;
    return a.id < b.id;
}

// Calls `body` with each piece of an absolute path between its "/"s, the
// empty ones included; false for a relative path or a "." or ".." piece.
template <class Body>
bool forEachPiece(std::string_view path, Body&& body) {
    if (path.empty() || path.front() != '/') return false;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (piece == "." || piece == "..") return false;
        body(piece, end);
        start = end + 1;
    }
    return true;
}

// The folder one level below the parent (whose pieces are `parent`) on the
// way to `path`: "/" and the first parent.size() + 1 pieces of `path`, or
// nothing when `path` does not lie that deep below the parent. A view into
// `path` when that is already the key's text, else written to `storage`.
std::optional<std::string_view> placementKey(std::string_view path, const std::vector<std::string_view>& parent,
                                             std::string& storage) {
    std::size_t index = 0;
    std::size_t keyEnd = 0;
    bool matches = true;
    bool clean = true;  // no empty piece before the key's end
    const bool physical = forEachPiece(path, [&](std::string_view piece, std::size_t end) {
        if (piece.empty()) {
            if (index <= parent.size()) clean = false;
            return;
        }
        if (index < parent.size() && piece != parent[index]) matches = false;
        if (index == parent.size()) keyEnd = end;
        ++index;
    });
    if (!physical || !matches || index <= parent.size()) return std::nullopt;
    if (clean) return path.substr(0, keyEnd);
    storage.clear();
    std::size_t taken = 0;
    forEachPiece(path, [&](std::string_view piece, std::size_t) {
        if (piece.empty() || taken > parent.size()) return;
        storage.push_back('/');
        storage.append(piece);
        ++taken;
    });
    return std::string_view(storage);
}

// Works on its own copy so that children move down the levels instead of
// being copied at each one.
DiskMapNode restore(DiskMapNode node) {
    std::vector<std::string_view> parent;  // views into node.path, which stays put
    if (!forEachPiece(node.path, [&](std::string_view piece, std::size_t) {
            if (!piece.empty()) parent.push_back(piece);
        }))
        return node;

    // Keys view the children's paths: the children stay in place until every
    // key is taken.
    struct Placement {
        std::string_view key;
        std::size_t index;
    };
    std::vector<Placement> placements;
    std::vector<std::string> builtKeys;
    builtKeys.reserve(node.children.size());  // never reallocated: keys view into it
    std::string storage;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const DiskMapNode& child = node.children[i];
        if (isAggregate(child) || startsWith(child.id, "trash://")) continue;
        auto key = placementKey(child.path, parent, storage);
        if (!key) continue;
        if (key->data() == storage.data()) key = builtKeys.emplace_back(std::move(storage));
        placements.push_back(Placement{*key, i});
    }
    // Members of one key side by side, each run in walking order.
    std::sort(placements.begin(), placements.end(), [](const Placement& a, const Placement& b) {
        return a.key != b.key ? a.key < b.key : a.index < b.index;
    });

    std::vector<DiskMapNode> kept;
    kept.reserve(node.children.size());
    std::vector<bool> placed(node.children.size(), false);
    for (const auto& p : placements) placed[p.index] = true;
    for (std::size_t i = 0; i < node.children.size(); ++i)
        if (!placed[i]) kept.push_back(std::move(node.children[i]));

    for (std::size_t begin = 0; begin < placements.size();) {
        std::size_t end = begin + 1;
        while (end < placements.size() && placements[end].key == placements[begin].key) ++end;
        const std::string key(placements[begin].key);
        const std::string_view name = std::string_view(key).substr(key.find_last_of('/') + 1);
        DiskMapNode folder;
        if (end - begin == 1 && node.children[placements[begin].index].path == key) {
            // The common case: a folder already at its level becomes itself.
            folder = std::move(node.children[placements[begin].index]);
            if (folder.name != name) folder.name = name;
        } else {
            folder.path = key;
            folder.name = name;
            const DiskMapNode* firstDirect = nullptr;
            for (std::size_t k = begin; k < end; ++k) {
                const DiskMapNode& member = node.children[placements[k].index];
                folder.size = saturatingAdd(folder.size, member.size);
                if (!firstDirect && member.path == key) firstDirect = &member;
            }
            folder.id = firstDirect ? firstDirect->id : "usage://" + key;
            if (firstDirect) folder.candidate = firstDirect->candidate;
            for (std::size_t k = begin; k < end; ++k) {
                DiskMapNode& member = node.children[placements[k].index];
                if (member.path == key)
                    for (auto& grandchild : member.children) folder.children.push_back(std::move(grandchild));
            }
            for (std::size_t k = begin; k < end; ++k) {
                DiskMapNode& member = node.children[placements[k].index];
                if (member.path != key) folder.children.push_back(std::move(member));
            }
        }
        kept.push_back(restore(std::move(folder)));
        begin = end;
    }

    std::sort(kept.begin(), kept.end(), restoredOrder);
    node.children = std::move(kept);
    return node;
}

}  // namespace

bool isAggregate(const DiskMapNode& node) {
    if (startsWith(node.id, "disk://")) return true;
    if (isOtherFolders(node)) return true;
    return node.id == "usage:///Root files";
}

bool isOtherFolders(const DiskMapNode& node) { return node.id.ends_with("/.other") && node.name == "Other folders"; }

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
DiskMapNode restoreChildren(DiskMapNode&& node) { return restore(std::move(node)); }

}  // namespace dravik::DiskMapHierarchy
