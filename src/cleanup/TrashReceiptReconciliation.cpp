/*
 * Judges which recorded items have left the Trash by working out where each should be now, walking
 * its path down from "/" and comparing what is seen before and after an emptying. `capture` and
 * `resolve` send each row through the same `locate` and `look`, so both sides meet the same
 * checks. The snapshot from `capture` feeds `resolve`, whose resolution feeds `apply`, which works
 * on the receipts alone. The JSON functions at the end let a snapshot be stored between the first
 * two steps.
 */
#include "cleanup/TrashReceiptReconciliation.h"

#include <algorithm>

#include "core/PathRules.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "core/FileInspection.h"
#include "core/Saturating.h"
#include "core/json/FieldTable.h"
#include "platform/DirectoryHandle.h"
#include "platform/FileSystem.h"
#include "platform/TrashLocations.h"

namespace dravik {
namespace {

using R = TrashReceiptReconciliation;

// Where the Trash folders are for this call; read once, not per row.
struct TrashPlaces {
    std::string homeTrash;      // the home Trash's "files" folder, normalised
    std::string homeTrashBase;  // the home Trash folder itself
    std::string uid;
};

TrashPlaces currentTrashPlaces() {
    const auto home = TrashLocations::home();
    return TrashPlaces{PathRules::standardizeFromRoot(home.files()),
                       PathRules::standardizeFromRoot(home.base),
                       std::to_string(TrashLocations::currentUserID())};
}

// Where one row's item should be now, when every check passes. All paths of
// a location are normalised, and root and Trash are prefixes of the item's
// path.
std::optional<R::Location> locate(const RecoveryItem& item, const CleanupRecord& record,
                                    const std::vector<StorageVolume>& volumes, const std::string& homeURL,
                                    const R::Probe& probe, const TrashPlaces& places) {
    const StorageVolume* volume = nullptr;
    for (const auto& v : volumes) {
        if (!v.isConnected) continue;
        // A receipt without a volume ID is taken to belong to the startup volume; one with an ID
        // matches that ID only, startup or not.
        bool belongs = record.volumeID ? v.id == *record.volumeID : v.isStartup;
        if (!belongs) continue;
        if (volume) return std::nullopt;  // two volumes claim the receipt
        volume = &v;
    }
    if (!volume || volume->mountPath.empty() || volume->mountPath[0] != '/') return std::nullopt;
    // The list of volumes may be older than the mount, so the probe is asked again which volume is
    // at that path now.
    if (probe.volumeIdentity(volume->mountPath) != volume->id) return std::nullopt;
    if (StorageVolumeIdentity::isFallback(volume->id)) return std::nullopt;
    if (item.recoveryPath.empty() || item.recoveryPath[0] != '/') return std::nullopt;

    R::Location where;
    where.volume = *volume;
    if (volume->isStartup) {
        if (homeURL.empty() || homeURL[0] != '/') return std::nullopt;
        const std::string home = PathRules::standardize(homeURL);
        where.trash = places.homeTrash;
        // The home Trash lives under $XDG_DATA_HOME, which need not be inside
        // the home folder; then the Trash folder itself anchors the device.
        where.root = PathRules::isDescendant(where.trash, home) ? home : places.homeTrashBase;
        where.item = PathRules::standardize(item.recoveryPath);
        where.permitsDeviceRebind = false;
    } else {
        if (!record.volumeRootPath || record.volumeRootPath->empty() || (*record.volumeRootPath)[0] != '/' ||
            *record.volumeRootPath == "/")
            return std::nullopt;
        // For example, root "/media/a" and item "/media/a/.Trash-1000/files/x" on a volume now
        // mounted at "/media/b": the first 8 characters are cut and the rest is appended, giving
        // "/media/b/.Trash-1000/files/x". The descendant test has to come first, since the cut
        // goes by length alone and would mangle a path outside the root.
        const std::string recordedRoot = PathRules::standardize(*record.volumeRootPath);
        const std::string recordedItem = PathRules::standardize(item.recoveryPath);
        if (!PathRules::isDescendant(recordedItem, recordedRoot)) return std::nullopt;
        where.root = PathRules::standardize(volume->mountPath);
        if (where.root == "/") return std::nullopt;
        // Rebased onto where the volume is mounted now.
        where.item = where.root + recordedItem.substr(recordedRoot == "/" ? 0 : recordedRoot.size());
        const std::string candidates[] = {where.root + "/.Trash/" + places.uid + "/files",
                                          where.root + "/.Trash-" + places.uid + "/files"};
        // At most one candidate can match, because after "/.Trash" one goes on with "/" and the
        // other with "-". An item in neither leaves `trash` empty and the row is dropped.
        for (const auto& trash : candidates)
            if (PathRules::isDescendant(where.item, trash)) where.trash = trash;
        if (where.trash.empty()) return std::nullopt;
        where.permitsDeviceRebind = true;
    }
    // For the startup volume this is the first test that the item lies in its Trash at all; the
    // other branch has already made it.
    if (!PathRules::isDescendant(where.item, where.trash)) return std::nullopt;
    return where;
}

// Walks the item's path one component at a time. No result means doubt, while a result with
// `isPresent` false means the item is missing below a Trash that passed every check; callers must
// keep the two apart, as only the second can count as gone.
std::optional<R::Observation> look(const R::Location& location, const R::Probe& probe) {
    // Every step is a prefix of the item's path, ending at a component: "/"
    // is the prefix of length 0.
    const std::string& full = location.item;
    const std::size_t rootLength = location.root == "/" ? 0 : location.root.size();
    const std::size_t trashLength = location.trash.size();
    struct Step {
        std::size_t length;
        R::Entry entry;
    };
    // Holds what each folder looked like on the way down, for the second look at the end.
    std::vector<Step> chain;
    chain.reserve(16);
    std::string path;
    path.reserve(full.size());
    // Reuses one buffer for all steps, so the returned reference and `path` show the latest step
    // only, until the next call.
    auto at = [&](std::size_t length) -> const std::string& {
        if (length == 0)
            path.assign("/");
        else
            path.assign(full, 0, length);
        return path;
    };

    std::optional<std::uint64_t> device;
    R::Observation observation;
    std::size_t length = 0;
    // Down from "/" to the Trash: folders only, no links, and on the root's
    // device from the root on.
    for (;;) {
        R::PathState state = probe.entry(at(length));
        if (state.kind != R::PathState::Kind::present || !state.entry.isDirectory || state.entry.isSymbolicLink)
            return std::nullopt;
        // With root "/home/u", the steps "/" (length 0) and "/home" (5) may be on any device;
        // "/home/u" (7) sets the device and each later step must match it. A file system mounted
        // between root and Trash therefore ends the walk.
        if (device) {
            if (state.entry.identity.deviceID != *device) return std::nullopt;
        } else if (length == rootLength) {
            device = state.entry.identity.deviceID;
        }
        chain.push_back(Step{length, state.entry});
        if (length == trashLength) {
            observation.trashIdentity = state.entry.identity;
            break;
        }
        // Searching from `length + 1` skips the slash that ends the current step, or the leading
        // one at length 0. Passing `trashLength` without landing on it means the Trash path does
        // not end at a component of the item's path.
        length = full.find('/', length + 1);
        if (length == std::string::npos || length > trashLength) return std::nullopt;
    }
    // Still unset when the root's length was not among the steps, so there is no device to compare
    // the item with.
    if (!device) return std::nullopt;
    if (!probe.opensDirectory(location.trash)) return std::nullopt;

    // Down from the Trash to the item.
    while (length < full.size()) {
        // Starts at the Trash's own length, so the first step is the component directly below it.
        std::size_t next = full.find('/', length + 1);
        const bool last = next == std::string::npos;
        length = last ? full.size() : next;
        R::PathState state = probe.entry(at(length));
        // A missing folder between the Trash and the item counts as well, since nothing can be
        // left beneath it. `isPresent` and `itemIdentity` keep their defaults.
        if (state.kind == R::PathState::Kind::missing) break;  // the item is gone
        if (state.kind == R::PathState::Kind::unreadable || state.entry.isSymbolicLink ||
            state.entry.identity.deviceID != *device)
            return std::nullopt;
        if (last) {
            observation.isPresent = true;
            observation.itemIdentity = FileSystemIdentity{*device, state.entry.identity.fileID};
            observation.isRegularFile = state.entry.isRegularFile;
            break;
        }
        // `path` still holds this step from the `at` call above. The item itself returns through
        // `last` before this test, so only the folders leading to it must open and only they join
        // the chain.
        if (!state.entry.isDirectory || !probe.opensDirectory(path)) return std::nullopt;
        chain.push_back(Step{length, state.entry});
    }

    // If the volume was unmounted or replaced during the walk, a missing item would only show that
    // another file system is there now.
    if (probe.volumeIdentity(location.volume.mountPath) != location.volume.id) return std::nullopt;
    // Nothing on the way may have been swapped while we looked.
    for (const auto& step : chain) {
        R::PathState again = probe.entry(at(step.length));
        // Compares the whole entry, both identity and kind, so a folder replaced by another one of
        // the same name is noticed.
        if (again.kind != R::PathState::Kind::present || !(again.entry == step.entry)) return std::nullopt;
    }
    return observation;
}

// Device numbers can change when a volume is mounted again, while the file ID is expected to stay.
// Recorded device 5, file 77 and seen device 9, file 77 match with the rebind permitted and differ
// without it.
bool sameIdentity(const FileSystemIdentity& recorded, const FileSystemIdentity& seen, bool permitsDeviceRebind) {
    return recorded.fileID == seen.fileID && (permitsDeviceRebind || recorded.deviceID == seen.deviceID);
}

}  // namespace

std::optional<R::Location> R::location(const RecoveryItem& item, const CleanupRecord& record,
                                       const std::vector<StorageVolume>& volumes, const std::string& homeURL,
                                       const Probe& probe) {
    return locate(item, record, volumes, homeURL, probe, currentTrashPlaces());
}

std::optional<R::Observation> R::observe(const Location& location, const Probe& probe) {
    return look(location, probe);
}

R::Snapshot R::capture(const std::vector<CleanupRecord>& records, const std::vector<StorageVolume>& volumes,
                       const std::string& homeURL, const Probe& probe, std::stop_token stop) {
    Snapshot snapshot;
    const TrashPlaces places = currentTrashPlaces();
    for (const auto& record : records) {
        for (const auto& item : record.recoveryItems) {
            // Rows not reached get no baseline, and `resolve` skips rows without one, so stopping
            // early only leaves more rows in the receipts.
            if (stop.stop_requested()) return snapshot;
            auto where = locate(item, record, volumes, homeURL, probe, places);
            if (!where) continue;
            auto seen = look(*where, probe);
            if (!seen) continue;
            Baseline baseline;
            if (seen->isPresent) {
                // Something else may now carry the item's name. Without a recorded identity that
                // cannot be ruled out, so the row gets no baseline.
                if (!item.fileSystemIdentity ||
                    !sameIdentity(*item.fileSystemIdentity, seen->itemIdentity, where->permitsDeviceRebind))
                    continue;
                // A row whose item is already missing gets a baseline too, with `wasPresent`
                // false: `resolve` can then list it as gone without claiming that the removal was
                // observed.
                baseline.wasPresent = true;
                if (seen->isRegularFile) {
                    auto metrics = probe.regularFileMetrics(where->item);
                    // The metrics come from a later look at the path, so their identity must match
                    // the one just observed. A recorded size of 4096 is verified by 4096 allocated
                    // bytes, not by 8192; for a folder the flag stays false.
                    baseline.sizeWasVerified =
                        metrics && metrics->identity == seen->itemIdentity && metrics->allocatedSize == item.size;
                }
            }
            baseline.item = item;
            baseline.recordedVolumeID = record.volumeID;
            baseline.recordedRoot = record.volumeRootPath;
            baseline.volumeID = where->volume.id;
            baseline.trashIdentity = seen->trashIdentity;
            snapshot.entries.insert_or_assign(Key{record.id, item.id}, std::move(baseline));
        }
    }
    return snapshot;
}

R::Resolution R::resolve(const Snapshot& snapshot, const std::vector<CleanupRecord>& records,
                         const std::vector<StorageVolume>& volumes, const std::string& homeURL, const Probe& probe,
                         std::stop_token stop) {
    Resolution resolution;
    const TrashPlaces places = currentTrashPlaces();
    for (const auto& record : records) {
        for (const auto& item : record.recoveryItems) {
            if (stop.stop_requested()) return resolution;
            // Without a baseline there is nothing to judge the row against, so it stays.
            auto found = snapshot.entries.find(Key{record.id, item.id});
            if (found == snapshot.entries.end()) continue;
            const Baseline& baseline = found->second;
            // The row must be exactly what `capture` saw; one changed in between is not judged by
            // an outdated baseline.
            if (!(baseline.item == item)) continue;
            // These two belong to the receipt, not the row, so the item comparison above does not
            // cover them.
            if (baseline.recordedVolumeID != record.volumeID || baseline.recordedRoot != record.volumeRootPath)
                continue;
            auto where = locate(item, record, volumes, homeURL, probe, places);
            // A receipt without a volume ID passes the test above even if another volume has
            // become the startup volume; this comparison catches that.
            if (!where || where->volume.id != baseline.volumeID) continue;
            auto seen = look(*where, probe);
            // A Trash folder that was deleted and created again has another identity, and an item
            // missing from the new folder does not show what became of it in the old one.
            if (!seen || !sameIdentity(baseline.trashIdentity, seen->trashIdentity, where->permitsDeviceRebind))
                continue;
            // Whatever is at the path now keeps the row, even if it is no longer the recorded
            // item.
            if (seen->isPresent) continue;
            resolution.goneItemIDs[record.id].insert(item.id);
            if (baseline.wasPresent) {
                resolution.observedRemovalIDs.insert(item.id);
                // Nested inside the observed case, so the verified IDs are a subset of the
                // observed ones, which in turn are a subset of the gone ones.
                if (baseline.sizeWasVerified) resolution.verifiedRemovalIDs.insert(item.id);
            }
        }
    }
    return resolution;
}

// Returns one receipt for each one given, in the same order. A receipt that loses its last row
// stays in the list with its totals.
std::vector<CleanupRecord> R::apply(const Resolution& resolution, const std::vector<CleanupRecord>& records,
                                    Date date) {
    std::vector<CleanupRecord> out;
    out.reserve(records.size());
    for (const auto& record : records) {
        auto gone = resolution.goneItemIDs.find(record.id);
        // Looks for an actual row, not just for an entry under the receipt's ID: if the gone rows
        // were already dropped, the receipt passes through with its state and date untouched.
        const bool anyGone =
            gone != resolution.goneItemIDs.end() &&
            std::any_of(record.recoveryItems.begin(), record.recoveryItems.end(),
                        [&](const RecoveryItem& item) { return gone->second.count(item.id) > 0; });
        if (!anyGone) {
            out.push_back(record);
            continue;
        }
        CleanupRecord changed = record;
        bool observed = false;
        changed.recoveryItems.clear();
        for (const auto& item : record.recoveryItems) {
            if (!gone->second.count(item.id)) {
                changed.recoveryItems.push_back(item);
                continue;
            }
            // A row that is gone but unverified is dropped without being counted. `std::max` keeps
            // a negative recorded size or count from lowering the totals.
            if (resolution.verifiedRemovalIDs.count(item.id)) {
                changed.permanentlyRemovedBytes =
                    saturatingAdd(changed.permanentlyRemovedBytes, std::max<std::int64_t>(item.size, 0));
                changed.permanentlyRemovedItemCount =
                    saturatingAdd(changed.permanentlyRemovedItemCount, std::max<std::int64_t>(item.itemCount, 0));
            }
            if (resolution.observedRemovalIDs.count(item.id)) observed = true;
        }
        // Rows already missing at the baseline do not set the date, since nobody saw when they
        // went.
        if (observed) changed.permanentlyRemovedAt = date;
        // Of three rows, one gone gives `partial` and three gone give `unavailable`; receipts
        // already `restored` or `unavailable` keep their state.
        if (changed.recoveryState != RecoveryState::restored && changed.recoveryState != RecoveryState::unavailable)
            changed.recoveryState = changed.recoveryItems.empty() ? RecoveryState::unavailable : RecoveryState::partial;
        out.push_back(std::move(changed));
    }
    return out;
}

R::PathState R::inspectEntry(const std::string& path) {
    int error = 0;
    auto status = statNoFollow(path, &error);
    // Only ENOENT proves absence. A refusal such as EACCES becomes `unreadable`, which `look`
    // treats as doubt; taking it for missing would drop rows whose items still exist.
    if (!status) return error == ENOENT ? PathState::missing() : PathState::unreadable();
    Entry entry;
    entry.identity = FileInspection::identity(*status);
    entry.isDirectory = status->type == FileType::directory;
    entry.isSymbolicLink = status->type == FileType::symbolicLink;
    entry.isRegularFile = status->type == FileType::regular;
    return PathState::present(entry);
}

// The middle `statNoFollow` supplies the numbers and the looks around it supply the identity, so a
// file swapped in between is not measured under another one's identity.
std::optional<R::FileMetrics> R::inspectRegularFileMetrics(const std::string& path) {
    PathState first = inspectEntry(path);
    if (first.kind != PathState::Kind::present || !first.entry.isRegularFile) return std::nullopt;
    auto values = statNoFollow(path);
    if (!values || values->type != FileType::regular) return std::nullopt;
    PathState second = inspectEntry(path);
    if (second.kind != PathState::Kind::present || !second.entry.isRegularFile ||
        !(second.entry.identity == first.entry.identity) || second.entry.isDirectory != first.entry.isDirectory ||
        second.entry.isSymbolicLink != first.entry.isSymbolicLink)
        return std::nullopt;
    FileMetrics metrics;
    metrics.allocatedSize = values->allocatedSizeKnown ? values->allocatedSize : values->size;
    metrics.itemCount = 1;
    metrics.newestModificationDate = values->modified;
    metrics.identity = first.entry.identity;
    return metrics;
}

// The probe keeps a reference to `volumes`, so the provider must outlive the probe and its copies.
R::Probe R::Probe::live(const VolumeInfoProvider& volumes) {
    Probe probe;
    probe.entry = &TrashReceiptReconciliation::inspectEntry;
    probe.opensDirectory = [](const std::string& path) { return DirectoryHandle::open(path).has_value(); };
    probe.regularFileMetrics = &TrashReceiptReconciliation::inspectRegularFileMetrics;
    probe.volumeIdentity = [&volumes](const std::string& path) { return StorageVolumeIdentity::current(path, volumes); };
    return probe;
}

// These strings are the keys in stored snapshots; changing one makes snapshots written earlier
// unreadable.
constexpr auto kRKeyFields = json::fields(
    json::key("recordID", &R::Key::recordID),
    json::key("itemID", &R::Key::itemID));

void to_json(Json& j, const R::Key& v) { kRKeyFields.write(j, v); }
void from_json(const Json& j, R::Key& v) { kRKeyFields.read(j, v); }

constexpr auto kRBaselineFields = json::fields(
    json::key("item", &R::Baseline::item),
    json::optionalKey("recordedVolumeID", &R::Baseline::recordedVolumeID),
    json::optionalKey("recordedRoot", &R::Baseline::recordedRoot),
    json::key("volumeID", &R::Baseline::volumeID),
    json::key("trashIdentity", &R::Baseline::trashIdentity),
    json::key("wasPresent", &R::Baseline::wasPresent),
    json::key("sizeWasVerified", &R::Baseline::sizeWasVerified));

void to_json(Json& j, const R::Baseline& v) { kRBaselineFields.write(j, v); }
void from_json(const Json& j, R::Baseline& v) { kRBaselineFields.read(j, v); }

// A map keyed by a record is stored as one array of alternating keys and values.
void to_json(Json& j, const R::Snapshot& v) {
    Json entries = Json::array();
    // The map iterates in key order, so equal snapshots give the same array: two entries become
    // key, baseline, key, baseline.
    for (const auto& [key, baseline] : v.entries) {
        entries.push_back(json::encode(key));
        entries.push_back(json::encode(baseline));
    }
    j = Json::object();
    j["entries"] = std::move(entries);
}

void from_json(const Json& j, R::Snapshot& v) {
    json::ObjectReader r(j);
    const Json* entries = r.find("entries");
    if (!entries) throw json::DecodeError("missing required key").within("entries");
    if (!entries->is_array())
        throw json::DecodeError("expected an array, found " + std::string(json::typeName(*entries))).within("entries");
    // An even count guarantees that index `i + 1` exists for each `i` in the loop below.
    if (entries->size() % 2 != 0)
        throw json::DecodeError("expected alternating keys and values, found an odd count").within("entries");
    v.entries.clear();
    for (std::size_t i = 0; i < entries->size(); i += 2) {
        R::Key key;
        R::Baseline baseline;
        try {
            json::decode((*entries)[i], key);
        } catch (const json::DecodeError& e) {
            throw e.within("[" + std::to_string(i) + "]").within("entries");
        }
        try {
            json::decode((*entries)[i + 1], baseline);
        } catch (const json::DecodeError& e) {
            // Positions count array elements, not pairs: a bad baseline in the second pair is
            // reported at "[3]" within "entries".
            throw e.within("[" + std::to_string(i + 1) + "]").within("entries");
        }
        // If a key occurs twice, the later baseline wins.
        v.entries.insert_or_assign(key, std::move(baseline));
    }
}

}  // namespace dravik
