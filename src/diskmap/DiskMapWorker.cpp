#include "diskmap/DiskMapWorker.h"

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>

#include "cleanup/StorageVolumeIdentity.h"
#include "core/Saturating.h"
#include "diskmap/DiskMapEdit.h"
#include "diskmap/DiskMapHierarchy.h"
#include "diskmap/DiskMapPresentationBuilding.h"
#include "platform/Cancellation.h"
#include "platform/FileSystem.h"
#include "platform/SerialExecutor.h"
#include "platform/TrashLocations.h"
#include "platform/VolumeInfo.h"

namespace dravik {
namespace {

using Update = DiskMapPreparedUpdate;
using Snapshot = DiskMapInventorySnapshot;
using Provenance = DiskMapSnapshotProvenance;

constexpr std::int64_t kVanishedItemMinimum = 500'000'000;
constexpr std::string_view kHeldPrefix = "disk://hidden/held/";

// Whether the volume's storage moved away from what `shown` was built with:
// another total, or free space that moved by more than a ten-thousandth of
// the total (integer division).
bool storageMoved(const StorageSnapshot& shown, const StorageSnapshot& measured) {
    if (shown.total != measured.total) return true;
    const __int128 difference = static_cast<__int128>(shown.available) - measured.available;
    return (measured.total / 10000) < (difference < 0 ? -difference : difference);
}

std::string heldNodeID(const HeldFile& file) {
    return std::string(kHeldPrefix) + std::to_string(file.deviceID) + "-" + std::to_string(file.inode);
}

// The "Other folders" summary of a folder's smaller subfolders, while it
// has no children of its own.
bool isBareOtherFolders(const DiskMapNode& node) {
    return DiskMapHierarchy::isOtherFolders(node) && node.children.empty();
}

std::string_view lastComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Everything the worker holds. Only jobs on `executor` touch `fields`.
class DiskMapWorker::State {
public:
    State(Fields f, Services s)
        : fields(std::move(f)),
          services(std::move(s)),
          pool(services.pool ? *services.pool : SerialExecutor::sharedPool()),
          executor(pool) {}

    Fields fields;
    Services services;
    WorkerPool& pool;
    SerialExecutor executor;

    // Lets go of what an operation replaced on another thread of the pool,
    // so that the operation hands out its result sooner: freeing a map of
    // 100,000 nodes takes about as long as merging one. Whatever else still
    // shares it (an update handed out) keeps it as before.
    template <class T>
    void release(T replaced) {
        auto held = std::make_shared<T>(std::move(replaced));
        pool.post([held]() mutable { held.reset(); });
    }

    const VolumeInfo& volumes() const { return services.volumes ? *services.volumes : VolumeInfo::system(); }

    // The volume is still connected and still the one mounted at its path.
    void validateVolume(const std::stop_token& stop) const {
        throwIfStopped(stop);
        const std::string identity = fields.volumeIdentity(fields.volume.mountPath);
        throwIfStopped(stop);
        if (!fields.volume.isConnected || identity != fields.volume.id)
            throw DiskMapWorkerError::volumeUnavailable();
    }

    // The volume's storage now; `fallback` (both values) when the
    // measurement has no total.
    StorageSnapshot measureStorage(const StorageSnapshot& fallback, const std::stop_token& stop) const {
        StorageSnapshot measured = fields.storageSnapshot(fields.volume.mountPath);
        if (measured.total < 1) measured = fallback;
        throwIfStopped(stop);
        return measured;
    }

    // The whole map and its presentation from the worker's own inputs and
    // the given ones; changes nothing.
    DiskMapPresentation build(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                              const Snapshot* inventory, DiskMapAccessLevel accessLevel, bool isNormalized,
                              const std::vector<HeldFile>& heldFiles,
                              const std::optional<ProtectedSpaceMeasurement>& protectedSpace,
                              const std::string& selectedNodeID, const std::stop_token& stop) const {
        static const std::vector<ProtectedSpacePart> kNoParts;
        return makePresentation(candidates, storage, inventory, accessLevel, isNormalized, fields.volume,
                                protectedSpace ? protectedSpace->parts : kNoParts, heldFiles, selectedNodeID, stop,
                                volumes());
    }
    DiskMapPresentation build(const std::vector<ScanCandidate>& candidates, const StorageSnapshot& storage,
                              const Snapshot* inventory, DiskMapAccessLevel accessLevel, bool isNormalized,
                              const std::stop_token& stop) const {
        return build(candidates, storage, inventory, accessLevel, isNormalized, fields.heldFiles,
                     fields.protectedSpace, fields.selectedNodeID, stop);
    }

    // Makes `presentation` the one on show and hands out the update. The
    // content revision and the Overview areas move with new content, and
    // with the first publication.
    Update publish(DiskMapPresentation presentation, bool contentChanged, bool presentationChanged) {
        const bool newContent = contentChanged || fields.contentRevision == 0 || !fields.overviewInventory;
        // Built before anything changes, so that a failing builder leaves the worker as it was.
        std::optional<OverviewStorageInventory> overview;
        if (newContent) overview = services.overviewInventory(*presentation.root, presentation.storage);

        fields.selectedNodeID = presentation.currentNode->id;
        if (fields.presentation) release(std::move(*fields.presentation));
        fields.presentation = std::move(presentation);
        ++fields.revision;
        if (presentationChanged) fields.presentationRevision = fields.revision;
        if (newContent) {
            ++fields.contentRevision;
            fields.overviewInventory = std::move(overview);
        }
        Update update;
        update.revision = fields.revision;
        update.contentRevision = fields.contentRevision;
        update.presentationChanged = presentationChanged;
        update.presentationRevision = fields.presentationRevision;
        update.presentation = *fields.presentation;
        update.inventory = fields.inventory;
        update.overviewInventory = *fields.overviewInventory;
        return update;
    }

    // The Trash folder items of this volume are moved into (its "files").
    std::optional<std::string> trashFolder() const {
        if (fields.volume.isStartup) return TrashLocations::home().files();
        if (fields.volume.mountPath.empty()) return std::nullopt;
        return TrashLocations::forVolume(fields.volume.mountPath, TrashLocations::currentUserID()).files();
    }

    // Moves that explain the big items of a saved map that are gone now:
    // into the Trash when an item of that name lies there, else to nowhere.
    std::vector<DiskMapMove> vanishedMoves(const DiskMapNode& root, const std::stop_token& stop) const {
        const std::optional<std::string> trash = trashFolder();
        std::vector<DiskMapMove> moves;
        visit(root, trash, moves, stop);
        return moves;
    }

    void visit(const DiskMapNode& node, const std::optional<std::string>& trash, std::vector<DiskMapMove>& moves,
               const std::stop_token& stop) const {
        for (const DiskMapNode& child : node.children) {
            throwIfStopped(stop);
            if (child.size < kVanishedItemMinimum || !child.path.starts_with('/') || child.id.starts_with("disk://") ||
                DiskMapHierarchy::isOtherFolders(child) || child.id == "usage:///Root files")
                continue;
            if (fields.itemExists(child.path)) {
                visit(child, trash, moves, stop);
                continue;
            }
            DiskMapMove move{child.path, std::nullopt, child.size};
            if (trash && !child.path.starts_with(*trash + "/")) {
                std::string inTrash = *trash + "/" + std::string(lastComponent(child.path));
                if (fields.itemExists(inTrash)) move.to = std::move(inTrash);
            }
            moves.push_back(std::move(move));
        }
    }

    // What a saved preview `preview` and the live tree `live` of the scan
    // running now say together: what the live scan has read replaces the
    // preview's, what it has not read yet stays. Takes the live tree over.
    static DiskMapNode mergePreview(const DiskMapNode& preview, DiskMapNode&& live, const std::stop_token& stop) {
        throwIfStopped(stop);
        if (preview.id != live.id || preview.path != live.path) return std::move(live);

        // The small-folders summary of this level, and what each side lists
        // beside it; read before the live children are taken over.
        std::optional<std::string> otherID;
        bool severalOthers = false;
        for (const auto* side : {&preview, static_cast<const DiskMapNode*>(&live)})
            for (const DiskMapNode& child : side->children)
                if (isBareOtherFolders(child)) {
                    if (otherID && *otherID != child.id) severalOthers = true;
                    otherID = child.id;
                }
        if (severalOthers) otherID.reset();
        struct Listed {
            std::int64_t known = 0;  // the sizes of the children other than the summary
            std::int64_t own = 0;    // the summary's size
        };
        auto listed = [&](const DiskMapNode& n) {
            Listed l;
            bool ownFound = false;
            for (const DiskMapNode& c : n.children) {
                if (c.id != *otherID) {
                    l.known = saturatingAdd(l.known, c.size);
                } else if (!ownFound) {
                    l.own = c.size;
                    ownFound = true;
                }
            }
            return l;
        };
        Listed previewListed, liveListed;
        if (otherID) {
            previewListed = listed(preview);
            liveListed = listed(live);
        }

        // The children by id, in first-seen order; a later child of the
        // same id replaces an earlier one. An entry points into the source
        // trees until the end, so that each subtree is copied (from the
        // preview) or moved (from the live tree) once.
        struct Entry {
            const DiskMapNode* source = nullptr;
            DiskMapNode* live = nullptr;  // set when the source is the live tree's
            std::optional<DiskMapNode> merged;
            const DiskMapNode& node() const { return merged ? *merged : *source; }
        };
        std::vector<Entry> entries;
        entries.reserve(preview.children.size() + live.children.size());
        // Ids of the children not taken over yet, by entry. Most folders
        // have a few children, which a scan finds faster than a hash table
        // is built.
        constexpr std::size_t kScanned = 24;
        std::unordered_map<std::string_view, std::size_t> index;
        const bool hashed = entries.capacity() > kScanned;
        if (hashed) index.reserve(entries.capacity());
        std::vector<std::string_view> ids;
        if (!hashed) ids.reserve(entries.capacity());
        auto find = [&](std::string_view id) -> std::optional<std::size_t> {
            if (hashed) {
                if (auto it = index.find(id); it != index.end()) return it->second;
                return std::nullopt;
            }
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id) return i;
            return std::nullopt;
        };
        auto put = [&](const DiskMapNode& child, DiskMapNode* fromLive) {
            if (auto i = find(child.id)) {
                entries[*i] = Entry{&child, fromLive, std::nullopt};
            } else {
                if (hashed)
                    index.emplace(child.id, entries.size());
                else
                    ids.push_back(child.id);
                entries.push_back(Entry{&child, fromLive, std::nullopt});
            }
        };
        for (const DiskMapNode& child : preview.children) put(child, nullptr);
        for (DiskMapNode& child : live.children) {
            throwIfStopped(stop);
            if (auto i = find(child.id)) {
                // The entry's key views the id of the node it was made from,
                // never the one taken over here.
                Entry& entry = entries[*i];
                DiskMapNode merged = mergePreview(entry.node(), std::move(child), stop);
                entry.merged = std::move(merged);
            } else {
                put(child, &child);
            }
        }

        // The summary loses the bytes that the merge now lists one by one.
        std::optional<std::size_t> removed;
        std::optional<std::pair<std::size_t, std::int64_t>> resized;
        if (otherID) {
            if (const auto found = find(*otherID)) {
                const std::size_t o = *found;
                std::int64_t rest = 0;
                for (std::size_t i = 0; i < entries.size(); ++i)
                    if (i != o) rest = saturatingAdd(rest, entries[i].node().size);
                auto remainingResidual = [&](const Listed& l) {
                    const std::int64_t newlyListed = std::max<std::int64_t>(0, saturatingSubtract(rest, l.known));
                    return std::max<std::int64_t>(0, saturatingSubtract(l.own, newlyListed));
                };
                const std::int64_t residual =
                    std::max(remainingResidual(previewListed), remainingResidual(liveListed));
                if (residual != 0)
                    resized = std::pair{o, residual};
                else
                    removed = o;
            }
        }

        std::vector<DiskMapNode> children;
        children.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (removed == i) continue;
            Entry& entry = entries[i];
            if (resized && resized->first == i) {
                DiskMapNode other;
                const DiskMapNode& from = entry.node();
                other.id = from.id;
                other.name = from.name;
                other.path = from.path;
                other.candidate = from.candidate;
                other.size = resized->second;
                children.push_back(std::move(other));
            } else if (entry.merged) {
                children.push_back(std::move(*entry.merged));
            } else if (entry.live) {
                children.push_back(std::move(*entry.live));
            } else {
                children.push_back(*entry.source);
            }
        }
        std::stable_sort(children.begin(), children.end(), diskMapSiblingOrder);

        std::int64_t size = std::max<std::int64_t>({preview.size, live.size, 0});
        if (!children.empty()) {
            std::int64_t sum = 0;
            for (const DiskMapNode& c : children) sum = saturatingAdd(sum, c.size);
            size = std::max({preview.size, live.size, sum});
        }

        DiskMapNode merged;
        merged.id = std::move(live.id);
        merged.name = std::move(live.name);
        merged.path = std::move(live.path);
        merged.candidate = std::move(live.candidate);
        merged.size = size;
        merged.children = std::move(children);
        return merged;
    }

    // `inventory` with `moves` applied to its root and no progress.
    static std::shared_ptr<const Snapshot> editing(const Snapshot& inventory, const std::vector<DiskMapMove>& moves,
                                                   const std::stop_token& stop) {
        auto edited = std::make_shared<Snapshot>();
        edited->root = DiskMapEdit::applying(moves, inventory.root, stop);
        edited->isComplete = inventory.isComplete;
        edited->accessLevel = inventory.accessLevel;
        edited->volumeID = inventory.volumeID;
        edited->capturedAt = inventory.capturedAt;
        edited->validatedEventID = inventory.validatedEventID;
        edited->scannerRevision = inventory.scannerRevision;
        edited->provenance = inventory.provenance;
        edited->domainTotals = inventory.domainTotals;
        edited->overviewKindTotals = inventory.overviewKindTotals;
        edited->readFailureCount = inventory.readFailureCount;
        edited->rootIsNormalized = inventory.rootIsNormalized;
        edited->isFinished = inventory.isFinished;
        edited->scanStartedAt = inventory.scanStartedAt;
        return edited;
    }

    std::optional<Update> consume(Snapshot snapshot, const std::stop_token& stop) {
        validateVolume(stop);
        if (snapshot.volumeID != fields.volume.id || snapshot.root.path != fields.volume.mountPath) return std::nullopt;

        // A live partial result never replaces a complete map; it may only
        // tell of another access level.
        if (snapshot.provenance == Provenance::livePartial && fields.inventory && fields.inventory->isComplete) {
            if (snapshot.accessLevel == fields.accessLevel || !fields.presentation) return std::nullopt;
            DiskMapPresentation copy = *fields.presentation;
            copy.accessLevel = snapshot.accessLevel;
            throwIfStopped(stop);
            fields.accessLevel = snapshot.accessLevel;
            return publish(std::move(copy), false, true);
        }

        DiskMapNode root = snapshot.rootIsNormalized ? std::move(snapshot.root)
                                                     : DiskMapHierarchy::restoreChildren(std::move(snapshot.root));
        std::vector<DiskMapMove> replay;
        for (const RecordedDiskMapMove& recorded : fields.recordedMoves)
            if (recorded.date > snapshot.capturedAt) replay.push_back(recorded.move);

        // Moves apply in order, so the vanished items found after the
        // recorded moves are applied to that result in turn.
        if (!replay.empty()) root = DiskMapEdit::applying(replay, std::move(root), stop);
        if (snapshot.provenance == Provenance::cachedPreview) {
            const std::vector<DiskMapMove> vanished = vanishedMoves(root, stop);
            if (!vanished.empty()) root = DiskMapEdit::applying(vanished, std::move(root), stop);
        }

        auto kept = std::make_shared<Snapshot>();
        bool isNormalized = true;
        if (snapshot.provenance == Provenance::livePartial && fields.restoredPreview) {
            const Snapshot& preview = *fields.restoredPreview;
            kept->root = mergePreview(preview.root, std::move(root), stop);
            kept->isComplete = false;
            kept->accessLevel = snapshot.accessLevel;
            kept->volumeID = snapshot.volumeID;
            kept->capturedAt = snapshot.capturedAt;
            kept->validatedEventID = snapshot.validatedEventID;
            kept->scannerRevision = snapshot.scannerRevision;
            kept->provenance = Provenance::cachedPreview;
            kept->readFailureCount = std::max(preview.readFailureCount, snapshot.readFailureCount);
            kept->rootIsNormalized = false;
            kept->isFinished = false;
            isNormalized = false;
        } else {
            snapshot.root = std::move(root);
            snapshot.progress.reset();
            snapshot.rootIsNormalized = true;
            *kept = std::move(snapshot);
        }

        const StorageSnapshot storage = measureStorage(fields.fallbackStorage, stop);
        DiskMapPresentation presentation =
            build(fields.candidates, storage, kept.get(), kept->accessLevel, isNormalized, fields.heldFiles,
                  fields.protectedSpace, fields.returnTo ? fields.returnTo->nodeID : fields.selectedNodeID, stop);
        if (fields.returnTo) {
            const bool final = kept->provenance == Provenance::validated ||
                               kept->provenance == Provenance::partialResult;
            presentation = returningTo(std::move(presentation), final, stop);
        }
        throwIfStopped(stop);

        release(std::pair(std::exchange(fields.inventory, kept),
                          std::exchange(fields.restoredPreview,
                                        kept->provenance == Provenance::cachedPreview ? kept : nullptr)));
        fields.inventoryIsNormalized = isNormalized;
        fields.accessLevel = kept->accessLevel;
        return publish(std::move(presentation), true, true);
    }

    Update update(std::vector<ScanCandidate> candidates, StorageSnapshot storage, const std::stop_token& stop) {
        validateVolume(stop);
        const StorageSnapshot measured = measureStorage(storage, stop);
        const bool reused = fields.presentation && candidates == fields.candidates &&
                            !storageMoved(fields.presentation->storage, measured);
        DiskMapPresentation presentation =
            reused ? *fields.presentation
                   : build(candidates, measured, fields.inventory.get(), fields.accessLevel,
                           fields.inventoryIsNormalized, fields.heldFiles, fields.protectedSpace,
                           fields.selectedNodeID, stop);
        throwIfStopped(stop);
        fields.candidates = std::move(candidates);
        fields.fallbackStorage = storage;
        return publish(std::move(presentation), !reused, !reused);
    }

    std::optional<Update> record(std::vector<RecordedDiskMapMove> moves, const std::stop_token& stop) {
        validateVolume(stop);
        std::erase_if(moves, [&](const RecordedDiskMapMove& m) { return m.volumeID != fields.volume.id; });
        if (moves.empty()) return std::nullopt;
        // Kept at once, even when this operation is cancelled later: a
        // snapshot captured before the moves must still replay them.
        fields.recordedMoves.insert(fields.recordedMoves.end(), moves.begin(), moves.end());
        if (!fields.inventory) return std::nullopt;

        auto movesAfter = [&](Date capturedAt) {
            std::vector<DiskMapMove> later;
            for (const RecordedDiskMapMove& m : moves)
                if (m.date > capturedAt) later.push_back(m.move);
            return later;
        };
        const std::vector<DiskMapMove> later = movesAfter(fields.inventory->capturedAt);
        if (later.empty()) return std::nullopt;
        const std::shared_ptr<const Snapshot> edited = editing(*fields.inventory, later, stop);

        // The preview is edited at once as well. While a preview is on show
        // it is the inventory itself, and then its editing is the same.
        if (fields.restoredPreview) {
            if (fields.restoredPreview == fields.inventory)
                fields.restoredPreview = edited;
            else
                fields.restoredPreview =
                    editing(*fields.restoredPreview, movesAfter(fields.restoredPreview->capturedAt), stop);
        }

        const StorageSnapshot storage = measureStorage(fields.fallbackStorage, stop);
        DiskMapPresentation presentation = build(fields.candidates, storage, edited.get(), fields.accessLevel,
                                                 fields.inventoryIsNormalized, stop);
        throwIfStopped(stop);
        fields.inventory = edited;
        return publish(std::move(presentation), true, true);
    }

    // While a refreshed map is read, the folder the person was in, or the
    // nearest folder above it that the map holds so far; the wish ends once
    // it is on show or a final map lacks it.
    DiskMapPresentation returningTo(DiskMapPresentation presentation, bool final, const std::stop_token& stop) {
        const DiskMapWorkerReturn wanted = *fields.returnTo;
        if (presentation.currentNode->id == wanted.nodeID || final) fields.returnTo.reset();
        if (presentation.currentNode->id == wanted.nodeID) return presentation;
        std::string_view path = wanted.path;
        while (path.size() > 1 && path.front() == '/') {
            const auto slash = path.find_last_of('/');
            path = path.substr(0, slash == 0 ? 1 : slash);
            const DiskMapNode* above = presentation.root->node(path);
            if (!above) continue;
            if (above->id == presentation.currentNode->id) break;
            return makePresentation(presentation.root, fields.candidates, presentation.storage,
                                    presentation.accessLevel, above->id, stop);
        }
        return presentation;
    }

    void returnTo(DiskMapWorkerReturn wanted) {
        if (wanted.nodeID != fields.selectedNodeID) fields.returnTo = std::move(wanted);
    }

    Update focus(const std::string& nodeID, const std::stop_token& stop) {
        validateVolume(stop);
        fields.returnTo.reset();  // the person chose another node
        if (!fields.presentation) {
            // Kept even when the build below fails: the first map opens there.
            fields.selectedNodeID = nodeID;
            return update(fields.candidates, fields.fallbackStorage, stop);
        }
        const DiskMapPresentation& shown = *fields.presentation;
        if (shown.currentNode->id == nodeID) return publish(shown, false, true);
        DiskMapPresentation presentation =
            makePresentation(shown.root, fields.candidates, shown.storage, shown.accessLevel, nodeID, stop);
        throwIfStopped(stop);
        return publish(std::move(presentation), false, true);
    }

    std::optional<Update> heldFilesChanged(std::vector<HeldFile> files, const std::stop_token& stop) {
        validateVolume(stop);
        const StorageSnapshot storage = measureStorage(fields.fallbackStorage, stop);
        throwIfStopped(stop);
        const bool storageChanged = fields.presentation && storageMoved(fields.presentation->storage, storage);
        if (files == fields.heldFiles && !storageChanged) return std::nullopt;
        if (!fields.inventory) {
            fields.heldFiles = std::move(files);  // for the next build
            return std::nullopt;
        }

        // The selected held file is gone: select its group, or the hidden
        // space when no held file is left.
        std::string selected = fields.selectedNodeID;
        if (selected.starts_with(kHeldPrefix) &&
            std::none_of(files.begin(), files.end(), [&](const HeldFile& f) { return heldNodeID(f) == selected; }))
            selected = files.empty() ? "disk://hidden" : "disk://hidden/held";

        DiskMapPresentation presentation =
            build(fields.candidates, storage, fields.inventory.get(), fields.accessLevel, fields.inventoryIsNormalized,
                  files, fields.protectedSpace, selected, stop);
        throwIfStopped(stop);
        // Taken only with the map built from it, so that a cancelled build
        // does not make the next call with the same list look unchanged.
        fields.heldFiles = std::move(files);
        return publish(std::move(presentation), true, true);
    }

    std::optional<Update> measuredProtectedSpace(ProtectedSpaceMeasurement measurement, const std::stop_token& stop) {
        validateVolume(stop);
        if (measurement.volumeID != fields.volume.id) return std::nullopt;
        if (!fields.inventory) {
            fields.protectedSpace = std::move(measurement);  // for the next build
            return std::nullopt;
        }
        const StorageSnapshot storage = measureStorage(fields.fallbackStorage, stop);
        throwIfStopped(stop);
        // The map opens at the residual space, now divided into the measured parts.
        std::optional<ProtectedSpaceMeasurement> measured(std::move(measurement));
        DiskMapPresentation presentation =
            build(fields.candidates, storage, fields.inventory.get(), fields.accessLevel, fields.inventoryIsNormalized,
                  fields.heldFiles, measured, "disk://hidden/residual", stop);
        throwIfStopped(stop);
        fields.protectedSpace = std::move(measured);
        return publish(std::move(presentation), true, true);
    }
};

DiskMapWorker::DiskMapWorker(StorageVolume volume, std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                             StorageSnapshotSource storageSnapshot, VolumeIdentitySource volumeIdentity,
                             std::vector<RecordedDiskMapMove> recordedMoves, ItemExists itemExists,
                             std::optional<ProtectedSpaceMeasurement> protectedSpace, Services services) {
    Fields f;
    std::erase_if(recordedMoves, [&](const RecordedDiskMapMove& m) { return m.volumeID != volume.id; });
    if (protectedSpace && protectedSpace->volumeID != volume.id) protectedSpace.reset();
    f.volume = std::move(volume);
    f.storageSnapshot = storageSnapshot ? std::move(storageSnapshot) : defaultStorageSnapshot;
    f.volumeIdentity = volumeIdentity ? std::move(volumeIdentity) : defaultVolumeIdentity;
    f.candidates = std::move(candidates);
    f.fallbackStorage = storage;
    f.recordedMoves = std::move(recordedMoves);
    f.itemExists = itemExists ? std::move(itemExists) : defaultItemExists;
    f.protectedSpace = std::move(protectedSpace);
    if (!services.overviewInventory) services.overviewInventory = DiskMapWorkerServices::storageOnly;
    m_state = std::make_shared<State>(std::move(f), std::move(services));
}

DiskMapWorker::~DiskMapWorker() = default;

OverviewStorageInventory DiskMapWorkerServices::storageOnly(const DiskMapNode& /*root*/,
                                                            const StorageSnapshot& storage) {
    OverviewStorageInventory inventory;
    inventory.storage = storage;
    return inventory;
}

StorageSnapshot DiskMapWorker::defaultStorageSnapshot(const std::string& folder) {
    return StorageSnapshot::current(folder);
}

std::string DiskMapWorker::defaultVolumeIdentity(const std::string& folder) {
    return StorageVolumeIdentity::current(folder);
}

bool DiskMapWorker::defaultItemExists(const std::string& path) {
    int error = 0;
    if (statNoFollow(path, &error)) return true;
    return error != ENOENT;
}

std::future<std::optional<DiskMapPreparedUpdate>> DiskMapWorker::consume(DiskMapInventorySnapshot snapshot,
                                                                         std::stop_token stop) {
    return m_state->executor.submit([state = m_state, snapshot = std::move(snapshot), stop]() mutable {
        return state->consume(std::move(snapshot), stop);
    });
}

std::future<DiskMapPreparedUpdate> DiskMapWorker::update(std::vector<ScanCandidate> candidates, StorageSnapshot storage,
                                                         std::stop_token stop) {
    return m_state->executor.submit([state = m_state, candidates = std::move(candidates), storage, stop]() mutable {
        return state->update(std::move(candidates), storage, stop);
    });
}

std::future<DiskMapPreparedUpdate> DiskMapWorker::update(std::stop_token stop) {
    return m_state->executor.submit([state = m_state, stop] {
        return state->update(state->fields.candidates, state->fields.fallbackStorage, stop);
    });
}

std::future<std::optional<DiskMapPreparedUpdate>> DiskMapWorker::record(std::vector<RecordedDiskMapMove> moves,
                                                                        std::stop_token stop) {
    return m_state->executor.submit([state = m_state, moves = std::move(moves), stop]() mutable {
        return state->record(std::move(moves), stop);
    });
}

std::future<DiskMapPreparedUpdate> DiskMapWorker::focus(std::string nodeID, std::stop_token stop) {
    return m_state->executor.submit(
        [state = m_state, nodeID = std::move(nodeID), stop] { return state->focus(nodeID, stop); });
}

std::future<void> DiskMapWorker::returnTo(std::string nodeID, std::string path) {
    return m_state->executor.submit([state = m_state, wanted = DiskMapWorkerReturn{std::move(nodeID), std::move(path)}]() mutable {
        state->returnTo(std::move(wanted));
    });
}

std::future<std::optional<DiskMapPreparedUpdate>> DiskMapWorker::heldFilesChanged(std::vector<HeldFile> files,
                                                                                  std::stop_token stop) {
    return m_state->executor.submit([state = m_state, files = std::move(files), stop]() mutable {
        return state->heldFilesChanged(std::move(files), stop);
    });
}

std::future<std::optional<DiskMapPreparedUpdate>> DiskMapWorker::measuredProtectedSpace(
    ProtectedSpaceMeasurement measurement, std::stop_token stop) {
    return m_state->executor.submit([state = m_state, measurement = std::move(measurement), stop]() mutable {
        return state->measuredProtectedSpace(std::move(measurement), stop);
    });
}

std::future<DiskMapWorker::Fields> DiskMapWorker::fields() const {
    return m_state->executor.submit([state = m_state] { return state->fields; });
}

bool DiskMapWorker::isOnExecutor() const { return m_state->executor.isCurrent(); }

}  // namespace dravik
