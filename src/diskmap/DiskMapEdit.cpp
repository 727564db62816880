#include "diskmap/DiskMapEdit.h"

#include <algorithm>

#include "core/PathRules.h"
#include "core/Saturating.h"
#include "diskmap/DiskMapHierarchy.h"
#include "platform/Cancellation.h"

namespace dravik::DiskMapEdit {
namespace {

// A real folder or item of the volume: pseudo-nodes, "Other folders" and
// "Root files" never are; the Trash is.
bool isFolderChild(const DiskMapNode& node) {
    return PathRules::isAbsolute(node.path) && !DiskMapHierarchy::isAggregate(node);
}

bool hasStandardizedPath(const DiskMapNode& node, std::string_view path) {
    std::string storage;
    return PathRules::standardizedView(node.path, storage) == path;
}

constexpr std::size_t kNoChild = static_cast<std::size_t>(-1);

// Sorts `children` as a stable sort would, cheaply in the common case:
// when all but the child at `changed` are in order already, only that child
// moves, to where a stable sort would put it.
void resort(std::vector<DiskMapNode>& children, std::size_t changed) {
    const auto begin = children.begin();
    const auto end = children.end();
    if (changed < children.size()) {
        const auto at = begin + static_cast<std::ptrdiff_t>(changed);
        std::rotate(at, at + 1, end);
        const auto rest = end - 1;
        if (std::is_sorted(begin, rest, diskMapSiblingOrder)) {
            // Among equals, those that stood before it stay before it.
            const auto low = std::lower_bound(begin, rest, *rest, diskMapSiblingOrder);
            const auto high = std::upper_bound(low, rest, *rest, diskMapSiblingOrder);
            std::rotate(std::clamp(at, low, high), rest, end);
            return;
        }
        std::rotate(at, rest, end);  // back in place, for the stable sort below
    } else if (std::is_sorted(begin, end, diskMapSiblingOrder)) {
        return;
    }
    std::stable_sort(begin, end, diskMapSiblingOrder);
}

// The node with its new size (never below 0) and its children re-sorted;
// `changed`: the one child that changed since they were last in order.
void rebuild(DiskMapNode& node, std::int64_t size, std::size_t changed = kNoChild) {
    node.size = std::max<std::int64_t>(0, size);
    resort(node.children, changed);
}

std::size_t indexOf(const std::vector<DiskMapNode>& nodes, std::vector<DiskMapNode>::const_iterator it) {
    return static_cast<std::size_t>(it - nodes.begin());
}

std::int64_t childrenSum(const DiskMapNode& node) {
    std::int64_t sum = 0;
    for (const auto& child : node.children) sum = saturatingAdd(sum, child.size);
    return sum;
}

DiskMapNode usageNode(std::string path, std::string_view name, std::int64_t size) {
    DiskMapNode node;
    node.id = "usage://" + path;
    node.name = name;
    node.path = std::move(path);
    node.size = size;
    return node;
}

// Removes what lies at `path` from `node`'s subtree, in place. Leaves the
// node untouched and answers nothing when nothing was removed.
std::optional<DiskMapNode> removeIn(DiskMapNode& node, std::string_view path, std::int64_t bytes) {
    auto& children = node.children;
    // The item itself is in the map: it leaves whole.
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (!isFolderChild(*it) || !hasStandardizedPath(*it, path)) continue;
        DiskMapNode removed = std::move(*it);
        children.erase(it);
        rebuild(node, saturatingSubtract(node.size, removed.size));
        return removed;
    }
    // A folder on the way to it.
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (!isFolderChild(*it) || !contains(it->path, path)) continue;
        auto removed = removeIn(*it, path, bytes);
        if (!removed) return std::nullopt;
        std::size_t changed = indexOf(children, it);
        if (it->size < 1) {
            children.erase(it);
            changed = kNoChild;
        }
        rebuild(node, saturatingSubtract(node.size, removed->size), changed);
        return removed;
    }
    // Bytes the map does not itemise: at most `bytes`, first from the
    // folder's "Other folders", else from its own files.
    if (bytes <= 0 || !contains(node.path, path)) return std::nullopt;
    auto other = std::find_if(children.begin(), children.end(), DiskMapHierarchy::isOtherFolders);
    std::int64_t taken = 0;
    std::size_t changed = kNoChild;
    if (other != children.end()) {
        taken = std::min(other->size, bytes);
        if (taken <= 0) return std::nullopt;
        if (other->size - taken < 1) {
            children.erase(other);
        } else {
            other->size -= taken;
            other->children.clear();
            changed = indexOf(children, other);
        }
    } else {
        const std::int64_t own = saturatingSubtract(node.size, childrenSum(node));
        if (own < 0) return std::nullopt;
        taken = std::min(own, bytes);
        if (taken <= 0) return std::nullopt;
    }
    rebuild(node, saturatingSubtract(node.size, taken), changed);
    return usageNode(std::string(path), PathRules::lastComponent(path), taken);
}

// Adds `item` at its path under `node`, in place; false when the path is
// not inside `node`.
bool insertIn(DiskMapNode& node, DiskMapNode item) {
    const std::int64_t size = item.size;
    for (auto it = node.children.begin(); it != node.children.end(); ++it) {
        if (!isFolderChild(*it) || !hasStandardizedPath(*it, item.path)) continue;
        // The folder is there already: it only grows; the item's own
        // children are not merged in.
        rebuild(*it, saturatingAdd(it->size, size));
        rebuild(node, saturatingAdd(node.size, size), indexOf(node.children, it));
        return true;
    }
    for (auto it = node.children.begin(); it != node.children.end(); ++it) {
        if (!isFolderChild(*it) || !contains(it->path, item.path)) continue;
        insertIn(*it, std::move(item));
        rebuild(node, saturatingAdd(node.size, size), indexOf(node.children, it));
        return true;
    }
    if (!contains(node.path, item.path)) return false;
    if (!node.children.empty()) {
        std::string storage;
        const std::string_view base = PathRules::standardizedView(node.path, storage);
        const std::size_t skip = std::min(item.path.size(), base == "/" ? std::size_t{1} : base.size() + 1);
        // Copies: the item's path moves down with the item below.
        std::vector<std::string> pieces;
        for (auto piece : PathRules::componentViews(std::string_view(item.path).substr(skip)))
            if (piece != "/") pieces.emplace_back(piece);
        // The folder levels between this folder and the item, each of the
        // item's size.
        std::string parent = PathRules::deletingLastComponent(item.path);
        DiskMapNode wrapped = std::move(item);
        for (std::size_t k = pieces.size() >= 2 ? pieces.size() - 1 : 0; k-- > 0;) {
            DiskMapNode level = usageNode(parent, pieces[k], size);
            level.children.push_back(std::move(wrapped));
            wrapped = std::move(level);
            parent = PathRules::deletingLastComponent(parent);
        }
        node.children.push_back(std::move(wrapped));
        rebuild(node, saturatingAdd(node.size, size), node.children.size() - 1);
        return true;
    }
    // A folder shown as a leaf takes the item into its own size.
    rebuild(node, saturatingAdd(node.size, size));
    return true;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// `text` without its first `count` code points.
std::string_view droppingCodePoints(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    while (i < text.size() && count > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        --count;
    }
    return text.substr(i);
}

}  // namespace

bool contains(std::string_view folder, std::string_view path) {
    // A relative path lies inside no folder: it names no place on the volume.
    if (!PathRules::isAbsolute(folder) || !PathRules::isAbsolute(path)) return false;
    std::string storage;
    const std::string_view base = PathRules::standardizedView(folder, storage);
    if (base == "/") return path != "/";
    return path.size() > base.size() && path[base.size()] == '/' && path.starts_with(base);
}

std::pair<DiskMapNode, std::optional<DiskMapNode>> removing(std::string_view path, std::int64_t bytes,
                                                            DiskMapNode tree) {
    auto removed = removeIn(tree, path, bytes);
    return {std::move(tree), std::move(removed)};
}

DiskMapNode relocated(const DiskMapNode& node, std::string_view from, std::string_view to) {
    std::string storage;
    const std::string_view path = PathRules::standardizedView(node.path, storage);
    // The prefix is dropped by its length in characters; code points stand
    // in for characters, and the two differ only on a path that does not
    // start with `from`, which a removed node never has.
    const std::string_view rest =
        path.starts_with(from) ? path.substr(from.size()) : droppingCodePoints(path, codePointCount(from));
    std::string newPath = std::string(to) + std::string(rest);
    DiskMapNode moved = usageNode(newPath, PathRules::lastComponent(newPath), node.size);
    moved.children.reserve(node.children.size());
    for (const auto& child : node.children) moved.children.push_back(relocated(child, from, to));
    return moved;
}

DiskMapNode inserting(DiskMapNode node, DiskMapNode tree) {
    insertIn(tree, std::move(node));
    return tree;
}

DiskMapNode applying(const std::vector<DiskMapMove>& moves, DiskMapNode tree, std::stop_token stop) {
    for (const auto& move : moves) {
        throwIfStopped(stop);
        const std::string from = PathRules::standardize(move.from);
        auto removed = removeIn(tree, from, move.bytes);
        if (!removed || removed->size < 1 || !move.to) continue;
        const std::string to = PathRules::standardize(*move.to);
        insertIn(tree, relocated(*removed, from, to));
    }
    return tree;
}

}  // namespace dravik::DiskMapEdit
