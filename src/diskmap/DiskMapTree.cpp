/*
 * Builds the map of a volume whose root is sized to its total capacity. make() chooses the route:
 * without an inventory it files the candidates in a tree of their own, otherwise it restores
 * folder levels if needed and hands a copy to reconcile(). There the scan is fitted into the used
 * space first, held files then draw on what is left unmapped, and the residual takes the
 * remainder, so the order of these steps decides the sizes. The nodes added for unmapped space
 * carry fixed ids, and explanation() later recognises them by those ids alone. No state is kept
 * between calls.
 */
#include "diskmap/DiskMapTree.h"

#include <algorithm>
#include <memory>

#include "core/PathRules.h"
#include "core/Saturating.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/MutableDiskMapNode.h"
#include "platform/Cancellation.h"

namespace dravik::DiskMapTree {
namespace {

// Both texts also stand in unfinishedResidualNames in the header, while isUnfinishedResidualName()
// compares with these constants. Change the two places together.
constexpr std::string_view kScanning = "Scanning remaining space";
constexpr std::string_view kUnmapped = "Unmapped space";

// The ids nest by prefix: held and residual ids also start with kHiddenPrefix, which is how
// reconcile() finds such nodes in an inventory. DiskMapWorker.cpp spells out several of these ids
// again to select nodes, so a change here has to be made there too.
constexpr std::string_view kHiddenID = "disk://hidden";
constexpr std::string_view kHiddenPrefix = "disk://hidden/";
constexpr std::string_view kHeldID = "disk://hidden/held";
constexpr std::string_view kHeldPrefix = "disk://hidden/held/";
constexpr std::string_view kResidualID = "disk://hidden/residual";
constexpr std::string_view kResidualPrefix = "disk://hidden/residual/";
constexpr std::string_view kResidualOtherID = "disk://hidden/residual/other";

// A pseudo-node: its path is its id.
DiskMapNode pseudoNode(std::string_view id, std::string_view name, std::int64_t size,
                       std::vector<DiskMapNode> children = {}) {
    DiskMapNode node;
    node.id = id;
    node.name = name;
    node.path = id;
    node.size = size;
    node.children = std::move(children);
    return node;
}

std::int64_t sizeSum(const std::vector<DiskMapNode>& nodes) {
    std::int64_t sum = 0;
    for (const auto& n : nodes) sum = saturatingAdd(sum, n.size);
    return sum;
}

// Largest first; equal sizes keep their order.
void sortBySize(std::vector<DiskMapNode>& nodes) {
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const DiskMapNode& a, const DiskMapNode& b) { return a.size > b.size; });
}

// The factor that fits `sum` into `budget`: scaled down, never up.
double fittingFactor(std::int64_t budget, std::int64_t sum) {
    // A budget of 50 for a sum of 200 gives 0.25, and a budget of 300 gives 1.0. Callers return
    // early on a budget or sum below 1, so the division never meets a zero.
    return budget < sum ? static_cast<double>(budget) / static_cast<double>(sum) : 1.0;
}

// Completeness is tested before access, so an unfinished map gets the same name on this group as
// residualName() gives the residual inside it.
std::string_view groupName(bool complete, bool scanning, DiskMapAccessLevel access) {
    if (!complete) return scanning ? kScanning : kUnmapped;
    switch (access) {
        case DiskMapAccessLevel::unknown: return "Unmapped & system space";
        case DiskMapAccessLevel::limited: return "Hidden & system space";
        case DiskMapAccessLevel::full: return "System-managed space";
    }
    // Reached only when `access` holds none of the three values above. As the switch has no
    // default, compilers can warn when an enumerator is added without a case.
    return "Unmapped & system space";
}

// The volume is queried only for a complete map with full access; the other combinations are named
// without touching `volumes`.
std::string residualName(bool complete, bool scanning, DiskMapAccessLevel access, const std::string& rootPath,
                         const VolumeInfo& volumes) {
    if (!complete) return std::string(scanning ? kScanning : kUnmapped);
    switch (access) {
        case DiskMapAccessLevel::unknown: return "Restricted & filesystem space";
        case DiskMapAccessLevel::limited: return "Protected data & filesystem";
        case DiskMapAccessLevel::full:
            return supportsSnapshots(rootPath, volumes) ? "Protected by the system" : "Protected folders & filesystem";
    }
    return "Restricted & filesystem space";
}

std::vector<std::string> nonEmptyPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The bound includes text.size(), where find() reports npos and `end` becomes the size;
    // `start` then moves past it and the loop ends. "/a//b/" yields "a" and "b", and an empty text
    // yields nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The views point at string literals, so areaName() and areaExplanation() can return them without
// anyone owning the text.
struct AreaText {
    std::string_view name;
    std::string_view explanation;
};

AreaText areaText(ProtectedSpaceArea area) {
    switch (area) {
        case ProtectedSpaceArea::spotlight:
            return {"Search index", "The search index of the desktop. It is rebuilt on its own."};
        case ProtectedSpaceArea::versions:
            return {"Version history", "Earlier versions of your documents, kept by apps that save versions."};
        case ProtectedSpaceArea::fileEvents:
            return {"File-change log", "The system’s record of file changes, used by backups and search."};
        case ProtectedSpaceArea::softwareUpdates:
            return {"Software updates", "Files the system keeps for installing updates."};
        case ProtectedSpaceArea::systemData:
            return {"System caches & logs", "Caches, logs and databases that system services keep in /var."};
        case ProtectedSpaceArea::sharedLibrary:
            return {"Shared Library data", "Parts of /Library that only the system can open."};
        case ProtectedSpaceArea::systemLibrary:
            return {"System assets",
                    "Parts of /System/Library that only the system can open, such as downloaded assets."};
    }
    return {};
}

// The map of the candidates alone, before any scan result: each candidate
// filed under its "~" path, beside the used space it does not cover and the
// free space.
DiskMapNode candidateMap(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                         const std::string& volumeName, const std::string& volumeRootPath, std::stop_token stop) {
    MutableDiskMapNode working("Scanned locations", "~");
    for (const auto& candidate : candidates) {
        throwIfStopped(stop);
        if (candidate.size < 1) continue;
        const auto components = pathComponents(candidate);
        // "~/" alone names no place below the working root; filing it on the
        // root would make the root's size this one candidate's.
        if (components.empty()) continue;
        // Walks down from the root and creates the levels that are missing, so candidates share
        // their common folders: "~/Library/Caches" makes "~/Library" first and then the node below
        // it.
        MutableDiskMapNode* node = &working;
        for (const auto& component : components) {
            auto& child = node->children[component];
            if (!child) {
                std::string path = node->path == "~" ? "~/" + component : node->path + "/" + component;
                child = std::make_unique<MutableDiskMapNode>(component, std::move(path));
            }
            node = child.get();
        }
        // The node gets its own copy and so does not depend on the caller's vector. A later
        // candidate with the same components replaces the earlier one.
        node->candidate = std::make_shared<const ScanCandidate>(candidate);
    }
    DiskMapNode frozen = working.freeze();
    throwIfStopped(stop);

    // Clamped at zero for a snapshot that reports more available than total. With total 500,
    // available 200 and candidates of 120, used is 300 and other used space 180; candidates above
    // 300 leave no such node.
    const std::int64_t used = std::max<std::int64_t>(0, saturatingSubtract(storage.total, storage.available));
    const std::int64_t other = std::max<std::int64_t>(0, saturatingSubtract(used, frozen.size));
    std::vector<DiskMapNode> children = std::move(frozen.children);
    if (other >= 1) children.push_back(pseudoNode("disk://other-used", "Other used space", other));
    if (storage.available >= 1) children.push_back(pseudoNode("disk://available", "Available space", storage.available));
    std::stable_sort(children.begin(), children.end(), diskMapSiblingOrder);

    DiskMapNode root;
    root.id = "disk://root";
    root.name = volumeName;
    root.path = volumeRootPath;
    root.size = storage.total;
    root.children = std::move(children);
    return root;
}

}  // namespace

bool isUnfinishedResidualName(std::string_view name) { return name == kScanning || name == kUnmapped; }

// For example, total 1000 with 400 available leaves 600 used. Scanned children of 500 leave 100
// unmapped; held files of 30 make the residual 70, and the root's children are 500 scanned, 100
// hidden and 400 available, together 1000.
DiskMapNode reconcile(DiskMapNode inventory, const StorageSnapshot& storage, bool isComplete, bool isScanning,
                      DiskMapAccessLevel accessLevel, const std::optional<std::string>& volumeName,
                      const std::string& volumeRootPath, const std::vector<ProtectedSpacePart>& protectedSpace,
                      const std::vector<HeldFile>& heldFiles, std::stop_token stop, const VolumeInfo& volumes) {
    throwIfStopped(stop);
    const std::int64_t used = std::max<std::int64_t>(0, saturatingSubtract(storage.total, storage.available));

    // Fit the scan into the used space: a scan can count more than the
    // volume reports in use (changes while it ran, clones counted whole).
    std::vector<DiskMapNode> working = std::move(inventory.children);
    // `used` is at least 0, so inventory.size is positive here and the factor lies between 0 and
    // 1.
    if (used < inventory.size) {
        const double factor = static_cast<double>(used) / static_cast<double>(inventory.size);
        // Two different byte counts above 2^53 can round to the same double, which makes the
        // factor exactly 1.0; the walk over the tree is then spared.
        if (factor != 1.0)
            for (auto& child : working) child.scale(factor);
    }
    throwIfStopped(stop);

    // Summed from the children as they are now, not taken from inventory.size, so bytes lost to
    // scaling or not covered by a child count as unmapped.
    const std::int64_t mapped = sizeSum(working);
    const std::int64_t unmapped = std::max<std::int64_t>(0, saturatingSubtract(used, mapped));

    std::vector<DiskMapNode> hidden;
    {
        // Nodes that already carry a hidden id move into the one group built below. Their bytes
        // are part of `mapped`, so they are not counted again in `unmapped`.
        std::vector<DiskMapNode> rest;
        rest.reserve(working.size());
        for (auto& node : working) (std::string_view(node.id).starts_with(kHiddenPrefix) ? hidden : rest).push_back(std::move(node));
        working = std::move(rest);
    }

    auto held = heldNodes(heldFiles, unmapped);
    // Summed from the surviving nodes, so the bytes of files that heldNodes() dropped stay in the
    // remainder.
    const std::int64_t heldBytes = sizeSum(held);
    if (heldBytes > 0) hidden.push_back(pseudoNode(kHeldID, "Deleted, still open", heldBytes, std::move(held)));

    const std::int64_t remainder = saturatingSubtract(unmapped, heldBytes);
    if (remainder > 0) {
        // Only a complete map divides the residual into protected areas; before that, part of the
        // remainder may simply not have been read yet.
        hidden.push_back(pseudoNode(kResidualID,
                                    residualName(isComplete, isScanning, accessLevel, volumeRootPath, volumes),
                                    remainder,
                                    isComplete ? protectedParts(protectedSpace, remainder) : std::vector<DiskMapNode>{}));
    }
    throwIfStopped(stop);

    if (!hidden.empty()) {
        sortBySize(hidden);
        // Taken before the call below, because the order in which arguments are evaluated is
        // unspecified and `hidden` is moved away in that call.
        const std::int64_t hiddenBytes = sizeSum(hidden);
        working.push_back(
            pseudoNode(kHiddenID, groupName(isComplete, isScanning, accessLevel), hiddenBytes, std::move(hidden)));
    }
    if (storage.available > 0) working.push_back(pseudoNode("disk://available", "Available space", storage.available));
    sortBySize(working);

    DiskMapNode root;
    root.id = "disk://root";
    // Only the children were moved out of `inventory` above, so its name is still intact here.
    root.name = volumeName ? *volumeName : std::move(inventory.name);
    root.path = volumeRootPath;
    root.size = storage.total;
    root.children = std::move(working);
    return root;
}

std::string heldNodeID(const HeldFile& file) {
    return std::string(kHeldPrefix) + std::to_string(file.deviceID) + "-" + std::to_string(file.inode);
}

std::vector<DiskMapNode> heldNodes(const std::vector<HeldFile>& files, std::int64_t budget) {
    std::int64_t sum = 0;
    for (const auto& file : files) sum = saturatingAdd(sum, file.bytes);
    if (sum < 1 || budget < 1) return {};
    // Files of 300 and 100 bytes with a budget of 200 get the factor 0.5, so each keeps its share
    // of the total.
    const double factor = fittingFactor(budget, sum);

    std::vector<DiskMapNode> nodes;
    for (const auto& file : files) {
        const std::int64_t size = scaledByteCount(file.bytes, factor);
        if (size < 1) continue;
        // pseudoNode() uses the id as the path, so the node shows the file's name but does not
        // carry its real location.
        nodes.push_back(pseudoNode(heldNodeID(file), PathRules::lastComponent(file.path), size));
    }
    sortBySize(nodes);
    return nodes;
}

std::vector<DiskMapNode> protectedParts(const std::vector<ProtectedSpacePart>& parts, std::int64_t budget) {
    if (parts.empty()) return {};
    std::int64_t sum = 0;
    for (const auto& part : parts) sum = saturatingAdd(sum, part.bytes);
    if (sum < 1 || budget < 1) return {};
    const double factor = fittingFactor(budget, sum);

    std::vector<DiskMapNode> nodes;
    nodes.reserve(parts.size() + 1);
    for (const auto& part : parts) {
        // The id depends on the area alone, so ids stay unique only if `parts` lists an area once.
        // Unlike in heldNodes(), a part scaled down to nothing keeps its node.
        const std::string id = std::string(kResidualPrefix) + std::string(rawValue(part.area));
        nodes.push_back(pseudoNode(id, areaName(part.area), scaledByteCount(part.bytes, factor)));
    }
    // Parts of 35,000,000 in a budget of 50,000,000 leave 15,000,000, which gets a node. A
    // leftover of 5,000,000 is below the threshold and shows only in the size of the residual
    // itself.
    const std::int64_t leftover = saturatingSubtract(budget, sizeSum(nodes));
    if (leftover >= kProtectedLeftoverThreshold)
        nodes.push_back(pseudoNode(kResidualOtherID, "Other protected space", leftover));
    sortBySize(nodes);
    return nodes;
}

std::string_view areaName(ProtectedSpaceArea area) { return areaText(area).name; }

std::string_view areaExplanation(ProtectedSpaceArea area) { return areaText(area).explanation; }

std::optional<std::string_view> explanation(const DiskMapNode& node) {
    const std::string& id = node.id;
    if (id == kResidualID)
        return "Used space no app can open: search indexes, saved document versions, system logs and "
               "file-system records.";
    // Tested before the prefix check below, because this id starts with kResidualPrefix too but
    // names no area.
    if (id == kResidualOtherID)
        return "Space even an admin can’t measure, such as search indexes and the file system’s own "
               "records, plus changes since the map was read.";
    if (id == kHeldID)
        return "Files you deleted that an app still has open. The system frees their space when the app quits.";
    if (std::string_view(id).starts_with(kHeldPrefix)) return "Deleted, but an app still has it open. Quitting the app frees its space.";
    if (std::string_view(id).starts_with(kResidualPrefix)) {
        // What follows the prefix is the raw value that protectedParts() wrote; text that matches
        // no area falls through to no explanation.
        auto area = json::enumFromRaw<ProtectedSpaceArea>(std::string_view(id).substr(kResidualPrefix.size()));
        if (area) return areaExplanation(*area);
    }
    return std::nullopt;
}

// "~/Library/Caches" gives "Library" and "Caches", and "/opt/x" gives "opt" and "x". "~" alone, or
// a path without any piece such as "/", gives the display name, kept whole even if it contains a
// slash. "~/" gives an empty list, which candidateMap() skips.
std::vector<std::string> pathComponents(const ScanCandidate& candidate) {
    const std::string& redacted = candidate.redactedPath;
    if (redacted == "~") return {candidate.displayName};
    if (redacted.starts_with("~/")) return nonEmptyPieces(std::string_view(redacted).substr(2));
    auto pieces = nonEmptyPieces(redacted);
    if (pieces.empty()) pieces.push_back(candidate.displayName);
    return pieces;
}

bool supportsSnapshots(const std::string& path, const VolumeInfo& volumes) {
    auto type = volumes.fileSystemTypeName(path);
    return !type || *type == "apfs";
}

DiskMapNode make(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                 const DiskMapNode* inventory, bool inventoryIsComplete, bool inventoryIsScanning,
                 DiskMapAccessLevel accessLevel, const std::string& volumeName, const std::string& volumeRootPath,
                 bool inventoryIsNormalized, const std::vector<ProtectedSpacePart>& protectedSpace,
                 const std::vector<HeldFile>& heldFiles, std::stop_token stop, const VolumeInfo& volumes) {
    throwIfStopped(stop);
    if (!inventory) return candidateMap(candidates, storage, volumeName, volumeRootPath, stop);
    // Works on a copy because reconcile() consumes its argument, while the caller's inventory
    // stays as it was.
    DiskMapNode scanned = inventoryIsNormalized ? *inventory : DiskMapHierarchy::restoreChildren(*inventory);
    throwIfStopped(stop);
    // `volumeName` is passed as a set optional even when empty, so on this route the scanned
    // root's own name is never used.
    return reconcile(std::move(scanned), storage, inventoryIsComplete, inventoryIsScanning, accessLevel, volumeName,
                     volumeRootPath, protectedSpace, heldFiles, stop, volumes);
}

}  // namespace dravik::DiskMapTree
