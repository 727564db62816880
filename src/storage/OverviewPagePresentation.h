#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "containers/ContainerStorageFigure.h"
#include "core/DiskMapScanProgress.h"
#include "core/LinuxWords.h"
#include "design/Appearance.h"
#include "design/Shadow.h"
#include "core/ScanSnapshot.h"
#include "diskmap/OverviewStorageInventory.h"
#include "diskmap/OverviewStorageInventorySnapshot.h"
#include "platform/Date.h"
#include "storage/OverviewStorageKindLabels.h"
#include "storage/StorageAreaContext.h"

namespace dravik {

class ContainerDisksPort;
struct DiskMapNode;
class DiskMapSession;
class OverviewPort;

// The Overview page as plain values: what its header, summary, banner,
// area list, detail and next step show, decided from the model, the map
// session, the container engines and the page's own state. Byte counts go
// through the shared formatter. Main thread only.

// The page's own state; everything else is read.
struct OverviewPageState {
    OverviewStorageKind selection = OverviewStorageKind::containers;
    std::set<std::string> expandedOwnerIDs;  // owner names
    bool operator==(const OverviewPageState&) const = default;
};

// What the page reads of the map session, without copying its inventory.
struct OverviewMapState {
    // The storage of the map on show; none before the first map result.
    std::optional<StorageSnapshot> storage;
    bool isScanning = false;
    std::optional<DiskMapScanProgress> progress;
    std::optional<Date> lastMappedAt;
    // Borrowed from the session; null when it publishes none.
    const OverviewStorageInventorySnapshot* overviewSnapshot = nullptr;
    // The tree that inventory was built from, borrowed likewise.
    const DiskMapNode* root = nullptr;
    // Counts the session's publications of that snapshot, so that an equal
    // count means the same inventory.
    std::uint64_t snapshotRevision = 0;

    static OverviewMapState of(const DiskMapSession& session, std::uint64_t snapshotRevision);
};

// The storage figures of the page: the map's, else the selected volume's.
StorageSnapshot overviewStorage(const OverviewPort& model, const OverviewMapState& map);

// The inventory the page shows: the map's with the Story's changes and the
// container model's figure for Containers & VMs (withContainerStorage). Kept
// until the map, the Story, the figures or the container figure change, so
// that a change of anything else costs no rebuild.
class OverviewInventoryCache {
public:
    const OverviewStorageInventory& inventory(const OverviewPort& model, const OverviewMapState& map,
                                              const ContainerDisksPort& containers, const StorageAreaContext& context);
    // The date of the selected volume's newest map checkpoint; kept per Story revision.
    std::optional<Date> lastMapCheckpointAt(const OverviewPort& model);

private:
    struct Key {
        bool fromMap = false;
        std::uint64_t snapshotRevision = 0;
        std::string volumeID;
        std::uint64_t storyRevision = 0;
        StorageSnapshot storage;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> m_key;
    OverviewStorageInventory m_mapped;
    // What the shown inventory adds the container figure to.
    struct ContainerKey {
        const DiskMapNode* root = nullptr;
        ContainerStorageFigure figure;
        bool operator==(const ContainerKey&) const = default;
    };
    std::optional<ContainerKey> m_containerKey;
    OverviewStorageInventory m_inventory;
    std::optional<std::uint64_t> m_checkpointRevision;
    std::optional<Date> m_lastMapCheckpointAt;
};

// --- Pieces --------------------------------------------------------------------

// "—" for a total below 1, "Under 1% of disk", or "<n>% of disk".
std::string percentLabel(std::int64_t bytes, std::int64_t total);
// The label of an engine's disk image at `path`.
std::string containerLocationLabel(std::string_view path);
// "internaldrive", "externaldrive" or "externaldrive.badge.xmark".
std::string volumeSymbol(const StorageVolume& volume);
// The owners of `selection`, unranked.
std::vector<OverviewStorageOwner> detailOwners(const OverviewStorageInventory& inventory,
                                               OverviewStorageKind selection);
// Bytes of the current scan's default selection that lie in `selection`;
// 0 without usable, fresh results.
std::int64_t cleanableInSelection(const OverviewPort& model, OverviewStorageKind selection,
                                  const StorageAreaContext& context);
// The largest area with bytes; none when every area is empty.
std::optional<OverviewStorageKind> largestKind(const OverviewStorageInventory& inventory);
// Whether the banner shows, and the goal Make Room is asked for.
bool showsCleanupBanner(const OverviewPort& model);

struct OverviewPanelSizes {
    double detailWidth = 0;
    double height = 0;
    bool operator==(const OverviewPanelSizes&) const = default;
};
// For panels `width` wide on a page `height` tall.
OverviewPanelSizes overviewPanelSizes(double width, double height, bool bannerShown);

// --- The presentation ------------------------------------------------------------

struct OverviewMapStatus {
    bool isMapping = false;
    std::optional<DiskMapScanProgress> progress;
    std::string progressTitle = "Mapping storage";
    std::string lastMappedLabel;  // "Not mapped yet" or "Mapped <date>"
    bool showsButton = true;
    std::string buttonTitle;  // "Map storage" or "Map again"
    std::string buttonSymbol = "arrow.clockwise";
    bool buttonEnabled = true;
};

struct OverviewDisconnectedMessage {
    std::string symbol = "externaldrive.badge.exclamationmark";
    std::string title;
    std::string message =
        "Its previous overview remains private and local. Dravik will not inspect another volume in its place.";
};

struct OverviewBanner {
    std::int64_t bytes = 0;
    std::string amountRun;  // "<bytes> can be cleared safely"
    std::string detailRun = "  \u00b7  Caches, logs and build files that get recreated. You review everything first.";
    std::string buttonTitle = "Open Cleanup";
    std::string buttonSymbol = "arrow.right";
};

struct OverviewSummary {
    std::string symbol;
    std::string name;
    std::string figures;  // "<bytes> total  ·  <bytes> free"
    std::string usedLabel;
    std::vector<OverviewStorageItem> items;  // for the capacity bar
    StorageSnapshot storage;
};

struct OverviewAreaList {
    std::vector<OverviewStorageItem> rows;
    std::int64_t fullBarBytes = 1;
    bool showsChange = false;
    bool isMeasuring = false;
    OverviewStorageKind selection = OverviewStorageKind::containers;
};

struct OverviewNextStep {
    enum class Action { openContainers, openCleanup, openInExplore };
    Action action = Action::openInExplore;
    std::string title;
    std::string symbol;
    bool idealSize = true;  // false: as offered
};

struct OverviewDetail {
    OverviewStorageKind kind = OverviewStorageKind::containers;
    std::string title;
    std::string symbol;
    OverviewStorageColor color;
    bool amountIsPlaceholder = false;
    std::string amount;  // the bytes, "Measuring…" or "None found"
    std::string share;   // a single space with a placeholder
    std::string description;
    // The change tag's delta when the change is meaningful.
    std::optional<std::int64_t> change;
    bool showsUpdatingNote = false;
    // Shown with a spinner by the mapping progress label, which adds the "…".
    std::string updatingActivity = "Updating the ownership map";
    std::string ownersTitle;
    // Ranked for display (at most four and a remainder).
    std::vector<OverviewStorageOwner> owners;
    std::set<std::string> expandedOwnerIDs;
    // The hourglass line shown without owners.
    std::string emptyOwnersSymbol = "hourglass";
    std::string emptyOwnersText;
    std::int64_t cleanableBytes = 0;
    OverviewNextStep nextStep;
};

struct OverviewPagePresentation {
    std::string title = "Overview";
    std::string subtitle = "What is taking space on " + std::string(LinuxWords::thisComputer) + "?";
    OverviewMapStatus mapStatus;
    // When present, the page shows the header and this message only.
    std::optional<OverviewDisconnectedMessage> disconnected;
    std::optional<OverviewBanner> banner;
    OverviewSummary summary;
    OverviewAreaList list;
    OverviewDetail detail;
    OverviewPanelSizes panels;
};

// The page for panels `width` wide on a page `height` tall.
OverviewPagePresentation present(const OverviewPort& model, const OverviewMapState& map,
                                 const ContainerDisksPort& containers, const OverviewPageState& state,
                                 OverviewInventoryCache& cache, const StorageAreaContext& context, double width,
                                 double height, Date now = Date::now());

// The painted looks of the page's surfaces, per appearance.
namespace OverviewLook {
struct Card {
    double fillOpacity = 0;    // surfaceRaised
    double accentOpacity = 0;  // the gradient's first stop
    double mutedOpacity = 0;   // its last stop, surfaceMuted
    double strokeOpacity = 0;  // line
    Shadow shadow;
};
Card card(Appearance appearance);
// The list panel's surfaceRaised and the detail panel's surfaceMuted.
double listOpacity(Appearance appearance);
double detailOpacity(Appearance appearance);
// The owner box's surfaceRaised; its outline is line at 46 %.
double ownerBoxOpacity(Appearance appearance);
inline constexpr double ownerBoxStrokeOpacity = 0.46;
// The area tile of the detail header: the area's colour.
double areaTileOpacity(Appearance appearance);
inline constexpr double areaTileStrokeOpacity = 0.24;
}  // namespace OverviewLook

namespace OverviewPageLayout {
inline constexpr double summaryHeightAllowance = 288;
inline constexpr double bannerAllowance = 60;
inline constexpr double minimumPanelHeight = 300;
inline constexpr double minimumDetailWidth = 310;
inline constexpr double maximumDetailWidth = 430;
inline constexpr double detailShare = 0.4;
}  // namespace OverviewPageLayout

}  // namespace dravik
