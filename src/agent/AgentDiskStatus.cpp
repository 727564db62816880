// The "disk_status" reply and the small queries the other tools share:
// choosing a volume, the volume that holds a path, a volume's saved map,
// the capacity history, what cleanups hold in the Trash, the forecast and
// the newest drive readings.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "agent/AgentQueries.h"
#include "agent/AgentSavedFiles.h"
#include "agent/AgentSize.h"
#include "agent/AgentToolError.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/StoreFiles.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/DiskScanSystem.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "health/DriveHealthReading.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "storage/CapacityHistoryStore.h"
#include "storage/CapacitySample.h"
#include "storage/DiskRunway.h"
#include "storage/DiskRunwayText.h"

namespace dravik::AgentQueries {
namespace {

// Passed to both map stores on each load, so savedMapDate and savedMap look for maps of the same
// depth and cannot disagree about which file qualifies.
constexpr int kMapDepth = 4;
// In seconds, one day. The comparison is strict: a scan completed exactly 86,400 seconds ago is
// not yet stale.
constexpr double kStaleAfter = 86'400;
// In bytes per day. runwayJSON leaves out a slower pace unless the disk is filling up.
constexpr std::int64_t kShownPace = 100'000'000;
// What decoding a saved file allocates per byte of it (a map: its text,
// its tree, the tree composed again), and the most heap prepared for one,
// held from the start; a larger file still reads, faulting in the rest.
constexpr std::int64_t kDecodedBytesPerFileByte = 5;
// 134,217,728 bytes; with five bytes prepared per file byte, the cap is reached at a file of about
// 26.8 MB.
constexpr std::int64_t kMostPreparedHeap = std::int64_t{128} << 20;

// The key and root of a volume's saved map files.
struct MapKey {
    std::string key;
    std::string rootPath;
};

// The root is normalised first because the identity is asked for that path and the stores compare
// against the same spelling.
MapKey mapKey(const AgentDataSource& source, const StorageVolume& volume) {
    MapKey k;
    k.rootPath = AgentSavedFiles::normalisedPath(volume.mountPath);
    k.key = source.volumeIdentity(k.rootPath);
    // Two roots may both report this identity, so the root path is added to keep their keys apart;
    // for "/" the key becomes "home-volume:/".
    if (k.key == "home-volume") k.key += ":" + k.rootPath;
    return k;
}

// Shared by savedMapDate and savedMap, so that both ask for the same depth and scanner revision.
std::optional<DiskMapCheckpointRecord> savedCheckpoint(const AgentDataSource& source, const MapKey& k) {
    return DiskMapCheckpointStore::load(k.key, k.rootPath, kMapDepth, DiskMapInventorySnapshot::kScannerRevision,
                                        source.baseURL);
}

// Compares the age of the data shown, not of the file: a checkpoint created at 10:00 whose preview
// dates from 9:00 loses to a cache created at 9:30. A tie goes to the checkpoint, and without a
// cache it wins outright. Callers must first check that there is a checkpoint.
bool checkpointWins(const DiskMapCheckpointRecord& checkpoint, const std::optional<DiskMapCacheRecord>& cache) {
    return !cache || checkpoint.previewCapturedAt.value_or(checkpoint.createdAt) >= cache->createdAt;
}

// Rebuilds saved hierarchies by the scanner's own composition rules; pure.
const NativeDiskUsageScanner& composer() {
    // Built once, on first use, which C++ makes thread-safe for a local static. The reference
    // stays valid until the program ends.
    static const NativeDiskUsageScanner scanner(DiskScanSystem::live());
    return scanner;
}

// About what decoding a saved file of `bytes` allocates (AgentQueries.h).
void prepareHeapForDecode(std::int64_t bytes) {
    // A negative size counts as 0, and the product saturates before the cap is applied, so a huge
    // size gives the cap instead of wrapping. A file of 10,000,000 bytes prepares 50,000,000. The
    // result lies between 0 and the cap, so the cast below cannot change it.
    const std::int64_t heap = std::min(saturatingMultiply(std::max<std::int64_t>(bytes, 0), kDecodedBytesPerFileByte),
                                       kMostPreparedHeap);
    Memory::prepareHeap(static_cast<std::size_t>(heap));
}

// When the volume's saved map was taken, without decoding its trees.
std::optional<Date> savedMapDate(const AgentDataSource& source, const StorageVolume& volume) {
    const MapKey k = mapKey(source, volume);
    const auto checkpoint = savedCheckpoint(source, k);
    const auto cache =
        DiskMapCacheStore::accepted(k.key, k.rootPath, kMapDepth, source.baseURL, DiskMapFiles::Detail::outline);
    // The same precedence as in savedMap; change both together, or map_at would date a different
    // map from the one largest_items reads.
    if (checkpoint && checkpointWins(*checkpoint, cache)) return checkpoint->previewCapturedAt.value_or(checkpoint->createdAt);
    if (cache) return cache->createdAt;
    return std::nullopt;
}

// A receipt without a volume id counts for the startup volume alone. With an id, either the id or
// the recorded name is enough, so a disk that returns under a new id but with its old name still
// gets its receipts.
bool receiptBelongs(const CleanupRecord& record, const StorageVolume& volume) {
    if (!record.volumeID) return volume.isStartup;
    return *record.volumeID == volume.id || (record.volumeName && *record.volumeName == volume.name);
}

// The order matters: a startup volume that is also internal is reported as "startup".
std::string_view kindOf(const StorageVolume& volume) {
    if (volume.isStartup) return "startup";
    if (volume.isInternal) return "internal";
    return "external";
}

std::string_view statusName(DriveHealth::Status status) { return json::rawValue(status); }

// Counted warnings mean nothing at 0; flag warnings are stored with 0 and
// still mean the drive has that problem.
bool isCountedWarning(const std::string& name) {
    return name == "mediaErrors" || name == "reallocatedSectors" || name == "pendingSectors" ||
           name == "uncorrectableSectors";
}

Json volumeJSON(const AgentDataSource& source, const StorageVolume& volume, const std::vector<CapacitySample>& samples,
                const std::vector<StorageStoryCheckpoint>& checkpoints) {
    Json v = Json::object();
    v["name"] = volume.name;
    v["id"] = volume.id;
    v["mount_path"] = volume.mountPath;
    v["kind"] = kindOf(volume);
    v["total"] = agentSize(volume.total);
    v["free"] = agentSize(volume.available);
    v["free_bytes"] = volume.available;
    v["total_bytes"] = volume.total;
    v["writable"] = volume.isWritable;
    // Merges the Trash keys into this object. It is given the same available bytes as "free"
    // above, so "free" and "free_now" agree within one reply.
    v.update(freeSpaceJSON(source, volume, volume.available));
    // The samples and checkpoints cover all volumes; this picks out the ones for this id before
    // the forecast.
    const auto series = AgentSavedFiles::volumeSeries(volume.id, samples, checkpoints);
    v["runway"] = runwayJSON(DiskRunway::forecast(series, source.now()));
    // Without a saved scan both cleanup keys are absent, which a reader can tell apart from a scan
    // that is merely old.
    if (const auto scan = AgentSavedFiles::savedScan(source.baseURL, volume.id)) {
        v["cleanup_scan_at"] = AgentSavedFiles::dateTime(scan->completedAt);
        // Measured against the system clock, like the scan's own date.
        v["cleanup_scan_stale"] =
            scan->status != ScanStatus::neverScanned && Date::now() - scan->completedAt > kStaleAfter;
    }
    if (const auto mapAt = savedMapDate(source, volume)) v["map_at"] = AgentSavedFiles::dateTime(*mapAt);
    return v;
}

}  // namespace

Json diskStatus(const AgentDataSource& source, bool appRunning) {
    // Both histories are read once here and lent to each volume, instead of being read again for
    // every disk.
    const auto samples = capacitySamples(source);
    const auto checkpoints = AgentSavedFiles::storyCheckpoints(source.baseURL);
    Json volumes = Json::array();
    for (const auto& volume : source.volumes())
        if (volume.isConnected) volumes.push_back(volumeJSON(source, volume, samples, checkpoints));
    Json reply = Json::object();
    reply["volumes"] = std::move(volumes);
    reply["app_running"] = appRunning;
    // The key is left out when there are no readings, so an empty list is never sent.
    if (Json drives = latestDriveHealth(source); !drives.empty()) reply["drive_health"] = std::move(drives);
    return reply;
}

// A name matches whatever its case, while an id or a mount path must match exactly. An absent or
// empty name picks the startup disk, or the first connected one if none is marked as startup.
// Throws AgentToolError when nothing fits; the result is a copy.
StorageVolume pickVolume(const AgentDataSource& source, const std::optional<std::string>& name) {
    std::vector<StorageVolume> candidates;
    // The function returns its list by value, so the elements belong to this loop and can be moved
    // out.
    for (auto& volume : source.volumes())
        if (volume.isConnected) candidates.push_back(std::move(volume));
    if (name && !name->empty()) {
        const std::string wanted = lowercased(*name);
        for (const auto& volume : candidates)
            if (lowercased(volume.name) == wanted || volume.id == *name || volume.mountPath == *name) return volume;
        std::string names;
        for (const auto& volume : candidates) names += (names.empty() ? "" : ", ") + volume.name;
        throw AgentToolError("No connected disk is called " + *name + ". Connected: " + names + ".");
    }
    // Must come before the fallback below, since front() on an empty vector is undefined.
    if (candidates.empty()) throw AgentToolError("No disks are connected.");
    const auto startup = std::find_if(candidates.begin(), candidates.end(), [](const auto& v) { return v.isStartup; });
    return startup != candidates.end() ? *startup : candidates.front();
}

// Picks the deepest mount that holds the path: "/Volumes/Data/x" lies under both "/" (length 1)
// and "/Volumes/Data" (length 13), and the longer one wins. Only the mounts are normalised here,
// so the caller must pass a path that already is. Equal lengths keep the earlier volume.
std::optional<StorageVolume> volume(const std::string& containingPath, const std::vector<StorageVolume>& volumes) {
    const StorageVolume* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& candidate : volumes) {
        const std::string mount = AgentSavedFiles::normalisedPath(candidate.mountPath);
        // "/" needs its own case because the character after it is not another slash. For other
        // mounts the slash check stops "/Volumes/Data" from claiming "/Volumes/Database".
        const bool holds = mount == "/" || containingPath == mount ||
                           (containingPath.size() > mount.size() && containingPath.starts_with(mount) &&
                            containingPath[mount.size()] == '/');
        if (holds && (best == nullptr || mount.size() > bestLength)) {
            best = &candidate;
            bestLength = mount.size();
        }
    }
    if (best == nullptr) return std::nullopt;
    return *best;
}

// Loads both saved forms of the map and returns the one checkpointWins prefers, or nothing when
// neither is accepted. A cache record is turned into a snapshot field by field below.
std::optional<DiskMapInventorySnapshot> savedMap(const AgentDataSource& source, const StorageVolume& volume) {
    const MapKey k = mapKey(source, volume);
    // A map saved since the server started may be larger than it prepared for.
    std::int64_t largest = 0;
    // Sizes the heap for the larger of the two files, not their sum. A missing file or a link adds
    // nothing, because the status is taken without following links and only regular files count.
    for (const std::string& file : {DiskMapCheckpointStore::fileURL(k.key, source.baseURL),
                                    DiskMapCacheStore::fileURL(k.key, source.baseURL)})
        if (const auto status = statNoFollow(file); status && status->type == FileType::regular)
            largest = std::max(largest, status->size);
    prepareHeapForDecode(largest);
    const auto checkpoint = savedCheckpoint(source, k);
    const auto cache = DiskMapCacheStore::accepted(k.key, k.rootPath, kMapDepth, source.baseURL);
    if (checkpoint && checkpointWins(*checkpoint, cache))
        return checkpoint->snapshot(DiskMapSnapshotProvenance::cachedPreview, composer());
    if (!cache) return std::nullopt;
    DiskMapInventorySnapshot s;
    // The cache stores the root and its branches separately; they are composed into one tree here,
    // before callers search it by path.
    s.root = composer().restoringSavedHierarchy(cache->root, cache->branches);
    // Set here, not read from the record. largestItems passes isFinished on as "map_finished".
    s.isComplete = true;
    // A record without an access level becomes unknown, which largestItems reports as limited,
    // since it accepts only full as complete access.
    s.accessLevel = cache->accessLevel.value_or(DiskMapAccessLevel::unknown);
    // This is the map key, which can carry the root path as a suffix, and not StorageVolume::id.
    s.volumeID = k.key;
    s.capturedAt = cache->createdAt;
    s.validatedEventID = cache->eventID;
    s.scannerRevision = cache->scannerRevision.value_or(0);
    s.provenance = DiskMapSnapshotProvenance::cachedPreview;
    s.readFailureCount = 0;
    s.rootIsNormalized = true;
    s.isFinished = true;
    return s;
}

// Prepares for the largest single regular file listed in the folder, not for all of them together.
// If the folder cannot be listed, the size stays 0.
void prepareForSavedFiles(const AgentDataSource& source) {
    std::int64_t largest = 0;
    if (const auto entries = listDirectoryContents(source.baseURL))
        for (const ListedEntry& entry : *entries)
            if (entry.status && entry.status->type == FileType::regular)
                largest = std::max(largest, entry.status->size);
    prepareHeapForDecode(largest);
}

// All or nothing: samples gathered before a failure are dropped, so a partly decoded history never
// reaches the forecast.
std::vector<CapacitySample> capacitySamples(const AgentDataSource& source) {
    std::vector<CapacitySample> samples;
    if (!eachCapacitySample(source, [&](const CapacitySample& sample) { samples.push_back(sample); })) return {};
    return samples;
}

// A missing file is a success without visits. On false, visit may already have run for some
// samples, so the caller must discard what it collected. An exception derived from std::exception
// and thrown by visit also ends here as false.
bool eachCapacitySample(const AgentDataSource& source, const std::function<void(const CapacitySample&)>& visit) {
    try {
        const auto bytes = StoreFiles::readWhole(StoreFiles::inFolder(source.baseURL, CapacityHistoryStore::kFileName),
                                                 StoreFiles::kMaxFileBytes);
        if (bytes) decodeCapacityHistoryEach(bytes->view(), visit);
        return true;
    } catch (const std::exception&) {
        return false;  // unreadable or undecodable: no readings
    }
}

// One step of a running sum: pass the total so far and take back the new one, unchanged when the
// receipt belongs to another volume. The sum stops at the largest value instead of overflowing.
std::int64_t heldInTrash(std::int64_t held, const CleanupRecord& receipt, const StorageVolume& volume) {
    if (!receiptBelongs(receipt, volume)) return held;
    for (const auto& item : receipt.recoveryItems) held = saturatingAdd(held, item.size);
    return held;
}

Json freeSpaceJSON(const AgentDataSource& source, const StorageVolume& volume, std::int64_t freeNow) {
    std::int64_t held = 0;
    HistoryStore history(source.baseURL);
    // A failure part way through would leave a partial sum in held, so it is reset to 0 and the
    // reply claims nothing from the Trash.
    if (!history.peekEach([&](const CleanupRecord& receipt) { held = heldInTrash(held, receipt, volume); })) held = 0;
    return freeSpaceJSON(held, freeNow);
}

// Does no reading of its own, so a caller that has already summed receipts with heldInTrash can
// use it directly. With 50 GB free and 8 GB held, the space after emptying is 58 GB.
Json freeSpaceJSON(std::int64_t held, std::int64_t freeNow) {
    const std::int64_t after = saturatingAdd(freeNow, held);
    Json j = Json::object();
    j["free_now"] = agentSize(freeNow);
    j["in_trash_from_cleanups"] = agentSize(held);
    j["in_trash_from_cleanups_bytes"] = held;
    j["free_after_emptying_trash"] = agentSize(after);
    j["free_after_emptying_trash_bytes"] = after;
    return j;
}

Json runwayJSON(const DiskRunway& runway) {
    Json j = Json::object();
    j["low_space_line"] = agentSize(runway.lowSpaceLine);
    // Remembered here because the pace is written after the visit, where the state's type is no
    // longer at hand.
    const bool fillingUp = std::holds_alternative<DiskRunway::FillingUp>(runway.state);
    std::visit(
        [&](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            // Each branch is chosen at compile time and may use members only its own state has.
            // The last one takes whatever is left and reads readyAround, so a new state without
            // that member will not compile until it gets a branch.
            if constexpr (std::is_same_v<S, DiskRunway::FillingUp>) {
                j["state"] = "filling_up";
                j["days_left"] = state.days;
                j["low_around"] = AgentSavedFiles::fullDate(state.lowAround);
                j["summary"] = "Runs low in " + DiskRunwayText::durationLabel(state.days) + ".";
            } else if constexpr (std::is_same_v<S, DiskRunway::Low>) {
                j["state"] = "low";
                j["summary"] = "Free space is already under the low-space line.";
            } else if constexpr (std::is_same_v<S, DiskRunway::Steady>) {
                j["state"] = "steady";
                j["summary"] = "Holding steady.";
            } else if constexpr (std::is_same_v<S, DiskRunway::Unsteady>) {
                j["state"] = "unsteady";
                j["summary"] = "Free space swings too much from day to day to forecast.";
            } else {
                j["state"] = "learning";
                j["summary"] = "Not enough history yet to forecast.";
                if (state.readyAround) j["forecast_ready_around"] = AgentSavedFiles::fullDate(*state.readyAround);
            }
        },
        runway.state);
    if (const auto pace = runway.paceBytesPerDay) {
        // A disk filling at 40,000,000 bytes a day shows its pace, as the forecast rests on it; a
        // steady disk with the same pace does not. Negative paces fail the second test too.
        if (fillingUp || *pace >= kShownPace) j["fills_per_day"] = agentSize(*pace);
        // Either shortage is enough: ten days seen in two stretches is still early, seven days in
        // three stretches is not. The flag appears only when there is a pace.
        if (runway.observedDays < 7.0 || runway.observedStretches <= 2) j["early_estimate"] = true;
    }
    if (const auto goal = runway.monthGoalBytes()) j["free_for_a_month"] = agentSize(*goal);
    return j;
}

Json latestDriveHealth(const AgentDataSource& source) {
    const auto readings = DriveHealthHistoryFile::read(source.baseURL).value_or(std::vector<DriveHealthReading>{});
    // The pointers lead into readings, which must stay alive and unchanged until the reply is
    // built.
    std::map<std::string, const DriveHealthReading*> newest;  // ordered by drive id
    for (const auto& reading : readings) {
        // The first reading of a drive takes the slot, and a later one replaces it only if
        // strictly newer, so the file need not be in time order. On equal times the earlier entry
        // stays.
        auto [it, inserted] = newest.try_emplace(reading.driveID, &reading);
        if (!inserted && reading.capturedAt > it->second->capturedAt) it->second = &reading;
    }
    Json drives = Json::array();
    for (const auto& [id, reading] : newest) {
        Json d = Json::object();
        d["drive"] = id;
        d["status"] = statusName(reading->status);
        d["checked_at"] = AgentSavedFiles::dateTime(reading->capturedAt);
        // Values the drive did not report are left out, so that a missing reading is not mistaken
        // for 0.
        if (reading->lifeUsedPercent) d["life_used_percent"] = *reading->lifeUsedPercent;
        if (reading->temperatureCelsius) d["temperature_c"] = *reading->temperatureCelsius;
        if (reading->powerOnHours) d["power_on_hours"] = *reading->powerOnHours;
        if (reading->mediaErrors && *reading->mediaErrors > 0) d["media_errors"] = *reading->mediaErrors;
        // A counted warning such as "pendingSectors" is dropped at 0, while a name outside that
        // group is kept at 0, because its presence is the message.
        Json warnings = Json::object();
        for (const auto& [name, count] : reading->warnings)
            if (count > 0 || !isCountedWarning(name)) warnings[name] = count;
        if (!warnings.empty()) d["warnings"] = std::move(warnings);
        drives.push_back(std::move(d));
    }
    return drives;
}

}  // namespace dravik::AgentQueries
