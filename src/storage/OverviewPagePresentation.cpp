/*
 * Builds the Overview page's values in one pass through `present`, which reads the model, the
 * borrowed map state and the page's selection. A disconnected volume ends that pass once the map
 * status and the reconnect message are set. The summary, list and detail share one inventory from
 * OverviewInventoryCache, which works in two stages: the map with the Story's changes first, then
 * the container figure on top. Each stage is rebuilt only when its own key changes. The cache
 * holds the only state this code keeps between calls; the small pieces are decided from their
 * arguments.
 */
#include "storage/OverviewPagePresentation.h"

#include <algorithm>
#include <cmath>

#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "diskmap/DiskMapSession.h"
#include "storage/ContainerDisksPort.h"
#include "storage/OverviewContainerStorage.h"
#include "storage/OverviewPort.h"
#include "storage/OverviewRowPresentation.h"
#include "storage/OverviewStorageInventoryRules.h"
#include "storage/StorageAreaRules.h"

namespace dravik {
namespace {

std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// The switch has no default, so a compiler with switch warnings on can point out a kind left
// without a text. A value outside the enumerators falls through to the empty view. The views point
// at string literals and stay valid for the whole run.
std::string_view description(OverviewStorageKind kind) {
    switch (kind) {
        case OverviewStorageKind::applications:
            return "Installed apps and the local support data they keep on this computer.";
        case OverviewStorageKind::personalFiles:
            return "Documents, downloads, archives, and other files that belong to you.";
        case OverviewStorageKind::developerTools:
            return "Projects, build output, package caches, SDKs, and simulators.";
        case OverviewStorageKind::containers:
            return "Data used by container and virtual-machine tools, including images, local registries, and disk "
                   "images.";
        case OverviewStorageKind::aiModels:
            return "Downloaded models, model revisions, datasets, and local inference data.";
        case OverviewStorageKind::creativeMedia:
            return "Photos, video, music, project media, render files, and creative libraries.";
        case OverviewStorageKind::backups:
            return "Device backups, local backup data, and storage managed as snapshots.";
        case OverviewStorageKind::cloudFiles:
            return "Cloud-managed files that currently keep a local copy on this computer.";
        case OverviewStorageKind::system:
            return "Linux, protected folders, other volumes, and file-system space.";
    }
    return {};
}

std::string_view ownersTitle(OverviewStorageKind kind) {
    switch (kind) {
        case OverviewStorageKind::developerTools: return "Developer storage";
        case OverviewStorageKind::containers: return "Tools using space";
        case OverviewStorageKind::aiModels: return "Model storage";
        case OverviewStorageKind::creativeMedia: return "Media locations";
        case OverviewStorageKind::cloudFiles: return "Cloud locations";
        case OverviewStorageKind::applications:
        case OverviewStorageKind::personalFiles:
        case OverviewStorageKind::backups:
        case OverviewStorageKind::system: return "Largest areas";
    }
    return {};
}

OverviewMapStatus mapStatus(const StorageVolume& volume, const OverviewMapState& map,
                            std::optional<Date> lastMapCheckpointAt, Date now) {
    OverviewMapStatus status;
    status.isMapping = map.isScanning;
    status.progress = map.progress;
    std::optional<Date> last = lastMapCheckpointAt;
    // The later of the two dates wins: with a checkpoint from Monday and a session map from
    // Tuesday, the label speaks of Tuesday. Either date may be missing, and one alone is enough
    // for the label and for "Map again".
    if (map.lastMappedAt && (!last || *map.lastMappedAt > *last)) last = map.lastMappedAt;
    status.lastMappedLabel = last ? "Mapped " + relativeTessikDate(*last, now) : "Not mapped yet";
    status.showsButton = !map.isScanning;
    status.buttonTitle = lastMapCheckpointAt || map.lastMappedAt ? "Map again" : "Map storage";
    status.buttonEnabled = volume.isConnected;
    return status;
}

OverviewAreaList areaList(const OverviewStorageInventory& inventory, const OverviewMapState& map,
                          OverviewStorageKind selection) {
    OverviewAreaList list;
    list.isMeasuring = map.isScanning;
    list.selection = selection;
    std::int64_t largest = 0;
    bool hasScaled = false;
    for (const OverviewStorageItem& item : inventory.items) {
        // Empty areas are left out once mapping is over, but stay while it runs, as their bytes
        // may still come in.
        if (item.bytes < 1 && !map.isScanning) continue;
        list.rows.push_back(item);
        if (item.delta) list.showsChange = true;
        // System keeps its row during a scan but does not set the scale, since its amount is shown
        // as still being measured then. Counting it could shrink the other bars against a figure
        // the page doesn't show.
        if (map.isScanning && item.kind == OverviewStorageKind::system) continue;
        // The first counted item replaces the starting 0 instead of being compared with it;
        // hasScaled tells the two cases apart.
        largest = hasScaled ? std::max(largest, item.bytes) : item.bytes;
        hasScaled = true;
    }
    // The scale never drops below 1, so it can serve as a divisor even with no rows or only empty
    // ones. Areas of 300 and 120 bytes give 300; a lone area of 0 bytes during a scan gives 1.
    list.fullBarBytes = hasScaled && largest >= 2 ? largest : 1;
    return list;
}

OverviewNextStep nextStep(OverviewStorageKind selection, std::int64_t cleanable) {
    // Containers are tested first, so that area leads to its own page even when some of its bytes
    // are cleanable. Elsewhere 1 cleanable byte is enough to offer Cleanup, and 0 falls through to
    // Explore.
    if (selection == OverviewStorageKind::containers)
        return {OverviewNextStep::Action::openContainers, "Open Containers & VMs", "arrow.right", true};
    if (cleanable >= 1)
        return {OverviewNextStep::Action::openCleanup, "See " + bytes(cleanable) + " in Cleanup", "arrow.right", true};
    return {OverviewNextStep::Action::openInExplore, "Open in Explore", "arrow.up.right.square", false};
}

}  // namespace

// The storage figures are copied, but the snapshot and the root are plain pointers into what the
// session holds. Use the result before the session replaces its presentation or snapshot, and take
// a new one afterwards. The caller must raise `snapshotRevision` with each new snapshot, because
// the cache compares that number and not the contents.
OverviewMapState OverviewMapState::of(const DiskMapSession& session, std::uint64_t snapshotRevision) {
    OverviewMapState state;
    if (const auto& p = session.presentation().value()) state.storage = p->storage;
    state.isScanning = session.isScanning().value();
    state.progress = session.mappingProgress().value();
    state.lastMappedAt = session.lastMappedAt().value();
    if (const auto& s = session.overviewSnapshot().value()) state.overviewSnapshot = &*s;
    if (const auto& p = session.presentation().value()) state.root = p->root.get();
    state.snapshotRevision = snapshotRevision;
    return state;
}

StorageSnapshot overviewStorage(const OverviewPort& model, const OverviewMapState& map) {
    // The map's own figures go first, so that the totals belong to the same reading as the areas
    // measured against them.
    if (map.storage) return *map.storage;
    const StorageVolume volume = model.selectedVolume();
    return {volume.total, volume.available};
}

const OverviewStorageInventory& OverviewInventoryCache::inventory(const OverviewPort& model,
                                                                  const OverviewMapState& map,
                                                                  const ContainerDisksPort& containers,
                                                                  const StorageAreaContext& context) {
    const StorageVolume volume = model.selectedVolume();
    Key key;
    key.volumeID = volume.id;
    key.storage = overviewStorage(model, map);
    // A snapshot of another volume counts as no map at all, so switching volumes can't show the
    // earlier volume's areas under the new name.
    key.fromMap = map.overviewSnapshot && map.overviewSnapshot->volumeID == volume.id;
    // The revisions enter the key only when the map is used. Without one they stay 0, and a new
    // Story entry causes no rebuild.
    if (key.fromMap) {
        key.snapshotRevision = map.snapshotRevision;
        key.storyRevision = model.storyRevision();
    }
    // An empty m_key differs from any key, so the first call always builds.
    if (m_key != key) {
        if (key.fromMap) {
            // The newest map against the earlier one the Story pairs with it.
            m_mapped = applying(map.overviewSnapshot->inventory,
                                model.storageStoryAnalysis().domainComparisonEndingAt(Date::distantFuture()));
        } else {
            // Without a usable map the inventory is made from the storage figures alone, with no
            // snapshot and no changes.
            m_mapped = makeInventory(nullptr, key.storage, std::nullopt, StorageAreaContext(std::nullopt));
        }
        m_key = key;
        // The second stage was built on the old m_mapped. Dropping its key forces it to run again
        // even when the root and the container figure are the same as before.
        m_containerKey.reset();
    }
    // The root is compared by address and is passed on only with a map of the selected volume;
    // otherwise the container figure is applied without a tree.
    ContainerKey containerKey{key.fromMap ? map.root : nullptr, containers.storage()};
    if (m_containerKey != containerKey) {
        // The figure is applied to the untouched m_mapped, not to the last m_inventory. A figure
        // that goes from 10 GB to 12 GB therefore replaces the earlier one and doesn't build on
        // it.
        m_inventory = withContainerStorage(
            m_mapped, containerKey.root, containerKey.figure,
            [&model](const std::string& path) { return model.selectedVolumeHolds(path); }, context);
        m_containerKey = std::move(containerKey);
    }
    // The caller gets a reference to the cache's own member: a later call may change what it
    // refers to, and it must not outlive the cache.
    return m_inventory;
}

std::optional<Date> OverviewInventoryCache::lastMapCheckpointAt(const OverviewPort& model) {
    const std::uint64_t revision = model.storyRevision();
    if (m_checkpointRevision == revision) return m_lastMapCheckpointAt;
    m_lastMapCheckpointAt.reset();
    const auto story = model.storageStoryForSelectedVolume();
    // Checkpoints come in stored order, so the walk from the end stops at the last one made by the
    // disk map and passes over those from other sources.
    for (auto it = story.rbegin(); it != story.rend(); ++it)
        if (it->source == StorageStorySource::diskMap) {
            m_lastMapCheckpointAt = it->capturedAt;
            break;
        }
    // The revision is noted even when no map checkpoint was found, so that a missing date is
    // remembered too and the Story isn't read again for it.
    m_checkpointRevision = revision;
    return m_lastMapCheckpointAt;
}

// The division is done in double, which keeps the fraction and avoids an overflow from multiplying
// first. With a total of 1000, a count of 4 is 0.4 % and gives "Under 1% of disk", 5 is 0.5 % and
// rounds to "1% of disk", and 0 gives "0% of disk".
std::string percentLabel(std::int64_t count, std::int64_t total) {
    if (total < 1) return "\u2014";
    const double percent = static_cast<double>(count) / static_cast<double>(total) * 100;
    if (count > 0 && percent < 0.5) return "Under 1% of disk";
    return std::to_string(static_cast<long long>(std::round(percent))) + "% of disk";
}

std::string containerLocationLabel(std::string_view path) {
    const std::string_view name = PathRules::lastComponent(path);
    // Matching ignores case, so "Docker.raw" is found as "docker.raw". A name that matches nothing
    // is returned with its own spelling.
    const std::string key = lowercased(name);
    if (key == "data.img.raw" || key == "data.img") return "OrbStack disk image";
    if (key == "docker.raw" || key == "docker.qcow2") return "Docker disk image";
    if (key == "diffdisk" || key == "disk" || key == "datadisk") return "Virtual-machine disk";
    if (name.empty()) return "Allocated storage";
    return std::string(name);
}

std::string volumeSymbol(const StorageVolume& volume) {
    // The connection is tested first, so a disconnected volume gets the crossed symbol even when
    // it is internal.
    if (!volume.isConnected) return "externaldrive.badge.xmark";
    return volume.isStartup || volume.isInternal ? "internaldrive" : "externaldrive";
}

std::vector<OverviewStorageOwner> detailOwners(const OverviewStorageInventory& inventory,
                                               OverviewStorageKind selection) {
    const auto found = inventory.owners.find(selection);
    return found == inventory.owners.end() ? std::vector<OverviewStorageOwner>{} : found->second;
}

std::int64_t cleanableInSelection(const OverviewPort& model, OverviewStorageKind selection,
                                  const StorageAreaContext& context) {
    // Stale or unusable results count as 0, which also makes nextStep offer Explore instead of an
    // outdated amount.
    if (!model.hasUsableResults() || model.cleanupResultsNeedRefresh()) return 0;
    std::int64_t total = 0;
    // Candidates are sorted into areas by path with `classify`, and the sum stops at the integer
    // limit instead of wrapping.
    for (const ScanCandidate& candidate : model.defaultSelection())
        if (classify(candidate.path, context) == selection) total = saturatingAdd(total, candidate.size);
    return total;
}

std::optional<OverviewStorageKind> largestKind(const OverviewStorageInventory& inventory) {
    // The first item with bytes is taken without comparing sizes, so the answer relies on the
    // inventory listing its items from largest to smallest.
    for (const OverviewStorageItem& item : inventory.items)
        if (item.bytes > 0) return item.kind;
    return std::nullopt;
}

bool showsCleanupBanner(const OverviewPort& model) {
    return model.selectedVolume().isConnected && model.hasUsableResults() && !model.cleanupResultsNeedRefresh() &&
           model.recommendedCleanupBytes() >= 1;
}

OverviewPanelSizes overviewPanelSizes(double width, double height, bool bannerShown) {
    using namespace OverviewPageLayout;
    // The detail takes 0.4 of the width within 310 to 430: a width of 700 gives 280 and is raised
    // to 310, 1000 gives 400, and 1200 gives 480 and is cut to 430.
    const double detail = std::min(maximumDetailWidth, std::max(minimumDetailWidth, detailShare * width));
    // A page 900 tall with the banner leaves 900 - 288 - 60 = 552 for the panels. At 600 the rest
    // would be 252, so the minimum of 300 applies.
    const double panels =
        std::max(minimumPanelHeight, height - summaryHeightAllowance - (bannerShown ? bannerAllowance : 0));
    return {detail, panels};
}

OverviewPagePresentation present(const OverviewPort& model, const OverviewMapState& map,
                                 const ContainerDisksPort& containers, const OverviewPageState& state,
                                 OverviewInventoryCache& cache, const StorageAreaContext& context, double width,
                                 double height, Date now) {
    OverviewPagePresentation page;
    const StorageVolume volume = model.selectedVolume();
    // Set before the connection test, because the header still shows the map status, with its
    // button disabled, when the volume is gone.
    page.mapStatus = mapStatus(volume, map, cache.lastMapCheckpointAt(model), now);
    if (!volume.isConnected) {
        page.disconnected = OverviewDisconnectedMessage{};
        page.disconnected->title = "Reconnect " + volume.name;
        return page;
    }

    if (showsCleanupBanner(model)) {
        page.banner = OverviewBanner{};
        page.banner->bytes = model.recommendedCleanupBytes();
        page.banner->amountRun = bytes(page.banner->bytes) + " can be cleared safely";
    }

    const StorageSnapshot storage = overviewStorage(model, map);
    // This refers into the cache, so don't ask the cache for another inventory before the page is
    // filled.
    const OverviewStorageInventory& inventory = cache.inventory(model, map, containers, context);

    OverviewSummary& summary = page.summary;
    summary.symbol = volumeSymbol(volume);
    summary.name = volume.name;
    summary.figures = bytes(storage.total) + " total  \u00b7  " + bytes(storage.available) + " free";
    // Free space above the total would make the difference negative; it is then shown as 0 used.
    summary.usedLabel =
        bytes(std::max<std::int64_t>(0, saturatingSubtract(storage.total, storage.available))) + " used";
    summary.items = inventory.items;
    summary.storage = storage;

    page.list = areaList(inventory, map, state.selection);

    OverviewDetail& detail = page.detail;
    const OverviewStorageKind kind = state.selection;
    const OverviewStorageItem item = inventory.item(kind);
    detail.kind = kind;
    detail.title = std::string(title(kind));
    detail.symbol = std::string(systemImage(kind));
    detail.color = color(kind);
    // System stays a placeholder for the whole scan even if it already has bytes, as in the area
    // list. The selected area may also be one the list left out for being empty, which reads "None
    // found" after a scan.
    detail.amountIsPlaceholder = item.bytes < 1 || (map.isScanning && kind == OverviewStorageKind::system);
    if (detail.amountIsPlaceholder) {
        detail.amount = map.isScanning ? "Measuring\u2026" : "None found";
        detail.share = " ";
    } else {
        detail.amount = bytes(item.bytes);
        detail.share = percentLabel(item.bytes, storage.total);
    }
    detail.description = std::string(description(kind));
    // A change worth showing takes the place of the updating note; the note appears only during a
    // scan and only without such a change.
    if (item.delta && saturatingMagnitude(*item.delta) >= kMeaningfulAreaChange)
        detail.change = item.delta;
    else
        detail.showsUpdatingNote = map.isScanning;
    detail.ownersTitle = std::string(ownersTitle(kind));
    const std::vector<OverviewStorageOwner> owners = detailOwners(inventory, kind);
    if (owners.empty())
        detail.emptyOwnersText =
            map.isScanning ? "Details will appear as the map completes." : "Run a storage scan to map this category.";
    else
        detail.owners = ranked(owners, 4);
    detail.expandedOwnerIDs = state.expandedOwnerIDs;
    detail.cleanableBytes = cleanableInSelection(model, kind, context);
    // Needs cleanableBytes from the line above, so that the button's amount and the detail's
    // agree.
    detail.nextStep = nextStep(kind, detail.cleanableBytes);

    // Comes after the banner is decided, since a shown banner takes height from the panels.
    page.panels = overviewPanelSizes(width, height, page.banner.has_value());
    return page;
}

namespace OverviewLook {

// The numbers fill Card by position: fill, accent, muted, stroke, then the shadow. Reordering the
// struct's fields would swap them without an error.
Card card(Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    return {dark ? 0.34 : 0.82, dark ? 0.055 : 0.025, dark ? 0.10 : 0.16, dark ? 0.62 : 0.44,
            Shadow{Rgba{0, 0, 0, dark ? 0.20 : 0.07}, 22, 0, 10}};
}

// The list, detail and owner box are fainter in the dark appearance, while the area tile is the
// one that gets stronger, 0.14 against 0.10.
double listOpacity(Appearance appearance) { return appearance == Appearance::dark ? 0.05 : 0.20; }
double detailOpacity(Appearance appearance) { return appearance == Appearance::dark ? 0.11 : 0.18; }
double ownerBoxOpacity(Appearance appearance) { return appearance == Appearance::dark ? 0.16 : 0.50; }
double areaTileOpacity(Appearance appearance) { return appearance == Appearance::dark ? 0.14 : 0.10; }

}  // namespace OverviewLook

}  // namespace dravik
