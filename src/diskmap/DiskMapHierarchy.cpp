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

// Children that restore() files by their paths; the others stay where they are.
bool isPlaced(const DiskMapNode& child) { return !isAggregate(child) && !startsWith(child.id, "trash://"); }

std::string_view lastPiece(std::string_view path) { return path.substr(path.find_last_of('/') + 1); }

struct Placement {
    std::string_view key;
    std::size_t index;
};

// Whether the children the level would place (see restore()) are each
// already the folder one level below `node` under its own name, no two of
// them alike, and all children strictly in the restored order: then the
// level stays as it is and only those children are restored in turn.
bool isNormalizedLevel(const DiskMapNode& node) {
    const std::string_view path = node.path;
    if (path.empty() || path.front() != '/') return false;
    if (path.size() > 1) {
        // No empty, "." or ".." piece: the children's keys are then their paths.
        if (path.back() == '/' || path.find("//") != std::string_view::npos) return false;
        if (path.find("/./") != std::string_view::npos || path.find("/../") != std::string_view::npos ||
            path.ends_with("/.") || path.ends_with("/.."))
            return false;
    }
    const std::string_view base = path.size() == 1 ? std::string_view() : path;
    std::vector<std::string_view> names;
    names.reserve(node.children.size());
    for (const DiskMapNode& child : node.children) {
        if (!isPlaced(child)) continue;
        const std::string_view name = child.name;
        const std::string_view childPath = child.path;
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return false;
        if (childPath.size() != base.size() + 1 + name.size() || !childPath.starts_with(base) ||
            childPath[base.size()] != '/' || !childPath.ends_with(name))
            return false;
        names.push_back(name);
    }
    // Distinct names; most folders have a few children.
    constexpr std::size_t kCompared = 16;
    if (names.size() <= kCompared) {
        for (std::size_t i = 0; i < names.size(); ++i)
            for (std::size_t k = i + 1; k < names.size(); ++k)
                if (names[i] == names[k]) return false;
    } else {
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end()) return false;
    }
    for (std::size_t i = 1; i < node.children.size(); ++i)
        if (!restoredOrder(node.children[i - 1], node.children[i])) return false;
    return true;
}

// Works on its own copy so that children move down the levels instead of
// being copied at each one.
DiskMapNode restore(DiskMapNode node) {
    if (node.children.empty()) return node;
    // Most levels of a map restored once before (a saved map, a merge of
    // two) need nothing but their folders restored in turn.
    if (isNormalizedLevel(node)) {
        for (DiskMapNode& child : node.children)
            if (isPlaced(child)) child = restore(std::move(child));
        return node;
    }

    std::vector<std::string_view> parent;  // views into node.path, which stays put
    if (!forEachPiece(node.path, [&](std::string_view piece, std::size_t) {
            if (!piece.empty()) parent.push_back(piece);
        }))
        return node;

    // Keys view the children's paths: the children stay in place until every
    // key is taken.
    std::vector<Placement> placements;
    std::vector<std::string> builtKeys;
    std::string storage;
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        const DiskMapNode& child = node.children[i];
        if (!isPlaced(child)) continue;
        auto key = placementKey(child.path, parent, storage);
        if (!key) continue;
        if (key->data() == storage.data()) {
            if (builtKeys.empty()) builtKeys.reserve(node.children.size());  // never reallocated: keys view into it
            key = builtKeys.emplace_back(std::move(storage));
        }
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
        const std::string_view key = placements[begin].key;
        DiskMapNode folder;
        if (end - begin == 1 && node.children[placements[begin].index].path == key) {
            // The common case: a folder already at its level becomes itself.
            // Its name is settled first, while the key still views its path.
            DiskMapNode& member = node.children[placements[begin].index];
            if (member.name != lastPiece(key)) member.name = lastPiece(key);
            folder = std::move(member);
        } else {
            folder.path = key;
            folder.name = lastPiece(key);
            const DiskMapNode* firstDirect = nullptr;
            for (std::size_t k = begin; k < end; ++k) {
                const DiskMapNode& member = node.children[placements[k].index];
                folder.size = saturatingAdd(folder.size, member.size);
                if (!firstDirect && member.path == key) firstDirect = &member;
            }
            folder.id = firstDirect ? firstDirect->id : "usage://" + folder.path;
            if (firstDirect) folder.candidate = firstDirect->candidate;
            for (std::size_t k = begin; k < end; ++k) {
                DiskMapNode& member = node.children[placements[k].index];
                if (member.path == folder.path)
                    for (auto& grandchild : member.children) folder.children.push_back(std::move(grandchild));
            }
            for (std::size_t k = begin; k < end; ++k) {
                DiskMapNode& member = node.children[placements[k].index];
                if (member.path != folder.path) folder.children.push_back(std::move(member));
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
