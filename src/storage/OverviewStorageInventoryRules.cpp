/*
 * Walks a tree of disk sizes and turns it into the Overview's areas, owners and locations, sorted
 * by size. `accumulate` visits the nodes and hands amounts to `add`, which classifies the path and
 * raises nested totals sharing the same area and owner keys. `makeInventory` then builds the items
 * from the area totals, and the owner lists with their details from the other two. An owner's
 * total is raised even where no location is known, so `listedDetails` can show the gap as a
 * remainder. No state is kept between calls.
 */
#include "storage/OverviewStorageInventoryRules.h"

#include <algorithm>
#include <unordered_set>

#include "core/FinderOrder.h"
#include "core/Saturating.h"
#include "core/json/EnumTraits.h"
#include "storage/StorageAreaRules.h"

namespace dravik {
namespace {

constexpr std::string_view kEverythingElse = "Everything else";
constexpr std::int64_t kAlwaysSignificant = 1'000'000;

// b > 0 and at least a million bytes or 1 % of the total.
bool isSignificant(std::int64_t bytes, std::int64_t total) {
    // With a total of 20,000,000 the 1 % bar is 200,000, so 250,000 passes; with a total of
    // 1,000,000,000 that bar would be 10,000,000, yet 1,000,000 already passes on its own.
    return bytes > 0 &&
           (bytes >= kAlwaysSignificant || static_cast<double>(bytes) >= static_cast<double>(total) * 0.01);
}

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
std::string parentFolder(std::string_view path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string lastComponent(std::string_view root) {
    const auto slash = root.find_last_of('/');
    return std::string(slash == std::string_view::npos ? root : root.substr(slash + 1));
}

void bump(std::int64_t& sum, std::int64_t amount) { sum = saturatingAdd(sum, amount); }

}  // namespace

void add(std::int64_t amount, std::string_view path, OverviewKindTotals& totals, OverviewOwnerTotals& owners,
         OverviewLocationTotals& locations, bool hasLocation, const StorageAreaContext& context) {
    // Split once and shared by the area, owner and location rules, so all of them judge the same
    // pieces.
    const PathPieces pieces(path, context);
    const OverviewStorageKind kind = classify(pieces);
    std::string owner = ownerName(kind, pieces);
    bump(totals[kind], amount);
    bump(owners[kind][owner], amount);
    if (!hasLocation) return;
    // The owner name may be moved away only here, after the owner total above has used it as a
    // key.
    if (auto root = locationRoot(kind, pieces)) bump(locations[kind][std::move(owner)][std::move(*root)], amount);
}

// The stack holds pointers into the tree, so the tree must not change during the walk. After a
// stop the totals are partial, and nothing in them says so.
void accumulate(const DiskMapNode& node, OverviewKindTotals& totals, OverviewOwnerTotals& owners,
                OverviewLocationTotals& locations, const StorageAreaContext& context, std::stop_token stop) {
    std::vector<const DiskMapNode*> stack{&node};
    while (!stack.empty()) {
        if (stop.stop_requested()) return;
        const DiskMapNode& current = *stack.back();
        stack.pop_back();
        // Skipping a node here also skips everything below it.
        if (current.id == "disk://available" || current.path == "disk://available" || current.size < 1) continue;

        std::int64_t kidsBytes = 0;
        const std::size_t before = stack.size();
        for (auto child = current.children.rbegin(); child != current.children.rend(); ++child) {
            if (child->size < 1) continue;
            kidsBytes = saturatingAdd(kidsBytes, child->size);
            stack.push_back(&*child);  // reversed, so the children are walked in their order
        }
        // Only children with bytes were pushed, so a folder whose children are all empty is booked
        // whole as a leaf. A folder of 100 with children of 60 and 30 books the remaining 10 at
        // its own path; children that add up to more than the folder leave no rest.
        if (stack.size() > before) {
            const std::int64_t rest = saturatingSubtract(current.size, kidsBytes);
            if (rest > 0 && current.path != "/") add(rest, current.path, totals, owners, locations, true, context);
        } else if (current.id.ends_with("/.other") && current.name == "Other folders") {
            // This node stands for several folders at once, so its parent's path decides area and
            // owner. No location is booked, which leaves these bytes to the owner's remainder.
            add(current.size, parentFolder(current.path), totals, owners, locations, false, context);
        } else {
            add(current.size, current.path, totals, owners, locations, true, context);
        }
    }
}

// Runs the full walk and drops the owner and location totals. The caller has to check its own stop
// token to tell a complete result from a partial one.
OverviewKindTotals overviewKindTotals(const DiskMapNode& root, const StorageAreaContext& context,
                                      std::stop_token stop) {
    OverviewKindTotals totals;
    OverviewOwnerTotals owners;
    OverviewLocationTotals locations;
    accumulate(root, totals, owners, locations, context, std::move(stop));
    return totals;
}

// An empty map means "not comparable", while an entry of 0 means "compared and unchanged";
// `applying` relies on that difference.
std::map<OverviewStorageKind, std::int64_t> categoryDeltas(const std::optional<StorageStoryComparison>& comparison) {
    std::map<OverviewStorageKind, std::int64_t> deltas;
    if (!comparison || !comparison->hasComparableDomains() || !comparison->older.overviewKinds ||
        !comparison->newer.overviewKinds)
        return deltas;
    // An area absent from a checkpoint counts as 0, so one that held 500 bytes in the older and is
    // absent from the newer gives −500.
    const auto bytesOf = [](const std::map<std::string, std::int64_t>& kinds, std::string_view raw) {
        const auto it = kinds.find(std::string(raw));
        return it == kinds.end() ? std::int64_t{0} : it->second;
    };
    for (const OverviewStorageKind kind : json::allCases<OverviewStorageKind>()) {
        const std::string_view raw = rawValue(kind);
        deltas[kind] = saturatingSubtract(bytesOf(*comparison->newer.overviewKinds, raw),
                                          bytesOf(*comparison->older.overviewKinds, raw));
    }
    return deltas;
}

// Takes details in the order given, so they must come sorted by size for the largest ones to fill
// the limit.
std::vector<OverviewStorageOwnerDetail> listedDetails(const std::vector<OverviewStorageOwnerDetail>& details,
                                                      std::int64_t ownerBytes, std::size_t limit) {
    std::vector<OverviewStorageOwnerDetail> listed;
    std::int64_t listedBytes = 0;
    for (const OverviewStorageOwnerDetail& detail : details) {
        if (listed.size() >= limit) break;
        if (!isSignificant(detail.bytes, ownerBytes)) continue;
        listed.push_back(detail);
        listedBytes = saturatingAdd(listedBytes, detail.bytes);
    }
    // A remainder row is never shown alone: with nothing listed the owner simply has no details.
    if (listed.empty()) return listed;
    const std::int64_t rest = saturatingSubtract(ownerBytes, listedBytes);
    // For an owner of 100,000,000 with 95,000,000 listed, the rest of 5,000,000 gets a row; a rest
    // of 500,000 is under 1 % and is left out, so the rows may add up to less than the owner.
    if (rest > 0 && static_cast<double>(rest) >= static_cast<double>(ownerBytes) * 0.01)
        listed.push_back({std::string(kEverythingElse), std::string(), rest, true});
    return listed;
}

// Expects owners sorted by size. The result can hold one entry more than `limit`: the remainder or
// the single owner left over.
std::vector<OverviewStorageOwner> ranked(const std::vector<OverviewStorageOwner>& owners, std::size_t limit) {
    std::int64_t total = 0;
    for (const OverviewStorageOwner& owner : owners) total = saturatingAdd(total, owner.bytes);

    std::vector<OverviewStorageOwner> listed;
    // The views point at the names in `owners`, not at the copies in `listed`, whose strings may
    // move when that vector grows.
    std::unordered_set<std::string_view> listedNames;
    for (const OverviewStorageOwner& owner : owners) {
        if (listed.size() >= limit) break;
        if (!isSignificant(owner.bytes, total)) continue;
        listed.push_back(owner);
        listedNames.insert(owner.name);
    }
    std::vector<const OverviewStorageOwner*> others;
    std::int64_t otherBytes = 0;
    for (const OverviewStorageOwner& owner : owners) {
        // Owners are told apart by name alone, so names must be unique within the list.
        if (owner.bytes <= 0 || listedNames.contains(owner.name)) continue;
        others.push_back(&owner);
        otherBytes = saturatingAdd(otherBytes, owner.bytes);
    }
    // With a limit of 2, sizes of 50, 30 and 20 million list all three by name, while 50, 30, 10
    // and 10 million end in a remainder of 20 million.
    if (others.size() == 1 && isSignificant(others.front()->bytes, total)) {
        listed.push_back(*others.front());
        return listed;
    }
    // A single insignificant owner also ends here, since it is under 1 % by definition; the
    // remainder below therefore stands for at least two owners.
    if (otherBytes < 1 || static_cast<double>(otherBytes) < static_cast<double>(total) * 0.01) return listed;
    listed.push_back({std::string(kEverythingElse), otherBytes, {}, true});
    return listed;
}

// Overwrites the change of each item, so one left from an earlier comparison is cleared when the
// new one gives no deltas. Order and owners stay as they are.
OverviewStorageInventory applying(OverviewStorageInventory inventory,
                                  const std::optional<StorageStoryComparison>& comparison) {
    const auto deltas = categoryDeltas(comparison);
    for (OverviewStorageItem& item : inventory.items) {
        const auto it = deltas.find(item.kind);
        item.delta = it == deltas.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    return inventory;
}

OverviewStorageInventory makeInventory(const DiskMapNode* root, const StorageSnapshot& storage,
                                       const std::optional<StorageStoryComparison>& comparison,
                                       const StorageAreaContext& context) {
    OverviewKindTotals totals;
    OverviewOwnerTotals owners;
    OverviewLocationTotals locations;
    if (root) accumulate(*root, totals, owners, locations, context);

    OverviewStorageInventory inventory;
    inventory.storage = storage;
    for (const OverviewStorageKind kind : json::allCases<OverviewStorageKind>()) {
        const auto it = totals.find(kind);
        // Areas without bytes are added with 0, so the item list has the same length for each map.
        inventory.items.push_back({kind, it == totals.end() ? 0 : it->second, std::nullopt});
    }
    // Equal sizes, such as several empty areas, fall back to the title order, which keeps rows
    // from swapping places between runs.
    std::stable_sort(inventory.items.begin(), inventory.items.end(),
                     [](const OverviewStorageItem& a, const OverviewStorageItem& b) {
                         if (a.bytes != b.bytes) return a.bytes > b.bytes;
                         return localizedStandardLess(title(a.kind), title(b.kind));
                     });
    inventory = applying(std::move(inventory), comparison);

    for (const OverviewStorageKind kind : json::allCases<OverviewStorageKind>()) {
        // Creates the entry before the check below, so an area without owners has an empty list
        // and not a missing key.
        std::vector<OverviewStorageOwner>& list = inventory.owners[kind];
        const auto kindOwners = owners.find(kind);
        if (kindOwners == owners.end()) continue;
        const auto kindLocations = locations.find(kind);
        for (const auto& [name, bytes] : kindOwners->second) {
            if (bytes < 1) continue;
            std::vector<OverviewStorageOwnerDetail> details;
            if (kindLocations != locations.end())
                if (const auto roots = kindLocations->second.find(name); roots != kindLocations->second.end())
                    for (const auto& [path, rootBytes] : roots->second) {
                        // The home test needs the full path; its last component would only be the
                        // account's folder name.
                        std::string label = isHomeFolder(path, context) ? std::string("Home folder") : lastComponent(path);
                        if (label.empty()) label = name;
                        details.push_back({std::move(label), path, rootBytes, false});
                    }
            // The totals come out of hash maps in no fixed order, so the size and path order is
            // set here, before `listedDetails` cuts the list.
            std::sort(details.begin(), details.end(), [](const auto& a, const auto& b) {
                if (a.bytes != b.bytes) return a.bytes > b.bytes;
                return localizedStandardLess(a.path, b.path);
            });
            // Four locations at most, plus a possible remainder row. The owners themselves are not
            // cut here; `ranked` does that.
            list.push_back({name, bytes, listedDetails(details, bytes, 4), false});
        }
        std::sort(list.begin(), list.end(), [](const OverviewStorageOwner& a, const OverviewStorageOwner& b) {
            if (a.bytes != b.bytes) return a.bytes > b.bytes;
            return localizedStandardLess(a.name, b.name);
        });
    }
    return inventory;
}

}  // namespace dravik
