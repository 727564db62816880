/*
 * Moves the bytes of container storage from where the disk map booked them to owners built from
 * the container model's figures. A first pass turns groups into tiles and remembers the places it
 * accepted. A second finds those places in the map and lowers the areas, owners and locations that
 * held them, while a running table of what each map node has given keeps bytes from being moved
 * twice. The last pass adds the tiles and sorts again. Subtracting has to come before adding, or
 * the new bytes of the containers area could be taken out as well.
 */
#include "storage/OverviewContainerStorage.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "core/FinderOrder.h"
#include "core/Saturating.h"
#include "storage/OverviewPagePresentation.h"
#include "storage/OverviewStorageInventoryRules.h"
#include "storage/StorageAreaRules.h"

namespace dravik {
namespace {

// The map's space it could not attribute to any folder.
constexpr std::string_view kHiddenID = "disk://hidden";
constexpr std::string_view kResidualID = "disk://hidden/residual";

// The floor of 0 lets callers subtract more than is there: lessBy(10, 25) is 0, not -15.
std::int64_t lessBy(std::int64_t bytes, std::int64_t amount) {
    return std::max<std::int64_t>(0, saturatingSubtract(bytes, amount));
}

// The deepest node of the map at or above `path`, found by walking down the
// folders that hold it; the root when no folder of the map holds it.
const DiskMapNode& deepestAt(const DiskMapNode& root, std::string_view path) {
    // The walk compares whole path components. For "/Users/me" the folder "/Users" matches because
    // a slash follows it, while "/Users2" does not lie in "/Users". The folder "/" is a case of
    // its own, since the character after it is a name and not a slash.
    const DiskMapNode* node = &root;
    while (node->path != path) {
        const DiskMapNode* next = nullptr;
        for (const DiskMapNode& child : node->children) {
            const std::string_view folder = child.path;
            if (folder.empty() || folder.front() != '/') continue;
            if (folder == path || (path.starts_with(folder) && (folder == "/" || path[folder.size()] == '/'))) {
                next = &child;
                break;
            }
        }
        if (!next) break;
        node = next;
    }
    return *node;
}

// Looks exactly two levels down, in the hidden group's children. Null means the map has no such
// node, and the caller then counts 0 unattributed bytes.
const DiskMapNode* residualNode(const DiskMapNode& root) {
    for (const DiskMapNode& group : root.children)
        if (group.id == kHiddenID)
            for (const DiskMapNode& node : group.children)
                if (node.id == kResidualID) return &node;
    return nullptr;
}

// Takes `amount` that the map booked at `path` out of its area, its owner
// and the owner's location (or the owner's rest), as the inventory's walk
// put it there.
void unbook(OverviewStorageInventory& inventory, std::int64_t amount, std::string_view path,
            const StorageAreaContext& context) {
    if (amount < 1) return;
    // The path is classified and named by the same rules that built the inventory, so the bytes
    // leave the entries they were put in. A rule used here that differs from the inventory's would
    // lower the wrong area.
    const PathPieces pieces(path, context);
    const OverviewStorageKind kind = classify(pieces);
    for (OverviewStorageItem& item : inventory.items)
        if (item.kind == kind) item.bytes = lessBy(item.bytes, amount);

    std::vector<OverviewStorageOwner>& owners = inventory.owners[kind];
    const std::string name = ownerName(kind, pieces);
    const auto owner = std::find_if(owners.begin(), owners.end(), [&](const auto& o) { return o.name == name; });
    // The area's total has already been lowered at this point, even when no owner of that name is
    // listed.
    if (owner == owners.end()) return;
    owner->bytes = lessBy(owner->bytes, amount);
    auto& details = owner->details;
    // A location that isn't listed by itself has its bytes in the owner's remainder, so that entry
    // is the second choice.
    const auto root = locationRoot(kind, pieces);
    auto detail = root ? std::find_if(details.begin(), details.end(), [&](const auto& d) { return d.path == *root; })
                       : details.end();
    if (detail == details.end())
        detail = std::find_if(details.begin(), details.end(), [](const auto& d) { return d.isRemainder; });
    if (detail != details.end()) detail->bytes = lessBy(detail->bytes, amount);
    // Emptied locations go first and the emptied owner last, because erasing the owner ends the
    // life of `details`, which refers into it.
    std::erase_if(details, [](const auto& d) { return d.bytes < 1; });
    if (owner->bytes < 1) owners.erase(owner);
}

}  // namespace

OverviewStorageInventory withContainerStorage(OverviewStorageInventory inventory, const DiskMapNode* map,
                                              const ContainerStorageFigure& figure,
                                              const std::function<bool(const std::string&)>& onVolume,
                                              const StorageAreaContext& context) {
    std::vector<OverviewStorageOwner> tiles;
    // These pointers refer into `figure`, which stays alive and unchanged through the call.
    std::vector<const VirtualStoragePlace*> counted;
    std::int64_t added = 0;
    for (const VirtualStorageGroup& group : figure.groups) {
        OverviewStorageOwner owner{group.name, 0, {}, false};
        std::vector<OverviewStorageOwnerDetail> details;
        for (const VirtualStoragePlace& place : group.places) {
            // A place needs bytes and a first path on the volume. One that fails is left out of
            // both the tile and `counted`, so nothing is subtracted for bytes that are not added.
            if (place.bytes < 1 || place.paths.empty() || !onVolume(place.paths.front())) continue;
            owner.bytes = saturatingAdd(owner.bytes, place.bytes);
            const std::string& path = place.paths.front();
            details.push_back({place.name.empty() ? containerLocationLabel(path) : place.name, path, place.bytes, false});
            counted.push_back(&place);
        }
        if (owner.bytes < 1) continue;
        // Largest first, before listedDetails picks from the list. The stable sort keeps the
        // model's order among equal places.
        std::stable_sort(details.begin(), details.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
        owner.details = listedDetails(details, owner.bytes, 4);
        added = saturatingAdd(added, owner.bytes);
        tiles.push_back(std::move(owner));
    }
    if (tiles.empty()) return inventory;

    // The map's bytes at each place move over: its node there, or the part
    // of the item it ends with above the place (a map stops at some depth).
    // What the model counts beyond them (a data root the map could not
    // read) leaves the unattributed space.
    const DiskMapNode* residual = map ? residualNode(*map) : nullptr;
    std::int64_t unattributed = residual ? residual->size : 0;
    // Bytes already moved out of each map node. Several paths can end at the same node, and
    // without this table each would take its full size.
    std::map<const DiskMapNode*, std::int64_t> taken;
    for (const VirtualStoragePlace* place : counted) {
        std::int64_t seen = 0;
        for (const std::string& path : place->paths) {
            if (!map) break;
            const DiskMapNode& node = deepestAt(*map, path);
            const bool holdsAll = node.path == path;
            // Reaching the root means the map knows nothing closer. A node above the place that
            // has children was broken down by the map without showing this place, so its bytes
            // can't be tied to the place.
            if (&node == map || (!holdsAll && !node.children.empty())) continue;
            std::int64_t amount = lessBy(node.size, taken[&node]);
            // A node at the path itself gives all it has left, while one above gives no more than
            // the place still needs. With a childless item of 100 bytes above places of 60 and 70,
            // the first takes 60 and the second the remaining 40.
            if (!holdsAll) amount = std::min(amount, lessBy(place->bytes, seen));
            if (amount < 1) continue;
            taken[&node] = saturatingAdd(taken[&node], amount);
            unbook(inventory, amount, node.path, context);
            seen = saturatingAdd(seen, amount);
        }
        // Continuing that example, the second place lacks 30 bytes. With 20 unattributed, 20 are
        // taken from there and the other 30 - 20 = 10 have no source in the map.
        const std::int64_t beyond = std::min(lessBy(place->bytes, seen), unattributed);
        unbook(inventory, beyond, kResidualID, context);
        unattributed -= beyond;
    }

    const auto containers = std::find_if(inventory.items.begin(), inventory.items.end(),
                                         [](const auto& i) { return i.kind == OverviewStorageKind::containers; });
    if (containers == inventory.items.end())
        inventory.items.push_back({OverviewStorageKind::containers, added, std::nullopt});
    else
        containers->bytes = saturatingAdd(containers->bytes, added);
    std::stable_sort(inventory.items.begin(), inventory.items.end(), [](const auto& a, const auto& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return localizedStandardLess(title(a.kind), title(b.kind));
    });

    // The map's owner of a tile's name gives way to the tile.
    std::vector<OverviewStorageOwner>& owners = inventory.owners[OverviewStorageKind::containers];
    // Names are compared before the tiles are moved into the list below, which may leave their
    // strings empty.
    std::erase_if(owners, [&](const OverviewStorageOwner& owner) {
        return std::any_of(tiles.begin(), tiles.end(), [&](const auto& tile) { return tile.name == owner.name; });
    });
    owners.insert(owners.begin(), std::make_move_iterator(tiles.begin()), std::make_move_iterator(tiles.end()));
    std::stable_sort(owners.begin(), owners.end(), [](const OverviewStorageOwner& a, const OverviewStorageOwner& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.name < b.name;
    });
    // The subtraction may have changed the order in the other areas too. Equal owners keep their
    // places.
    for (auto& [kind, list] : inventory.owners)
        if (kind != OverviewStorageKind::containers)
            std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    return inventory;
}

}  // namespace dravik
