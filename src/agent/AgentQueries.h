#pragma once

// The read-only agent queries. Every call reads the saved files afresh and
// keeps nothing; a file that is missing or does not decode counts as empty.
// Failures the agent can act on are thrown as AgentToolError.
//
// Threads: any one thread; calls share no state.

#include <functional>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/AgentDataSource.h"
#include "core/json/JsonFwd.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

struct AgentProposal;
struct CapacitySample;
struct CleanupRecord;
struct DiskMapInventorySnapshot;
struct DiskRunway;
struct StorageFolderSize;

namespace AgentQueries {

// --- data source and disk status ---

// The "disk_status" reply. Never throws.
Json diskStatus(const AgentDataSource& source, bool appRunning);
// The connected volume with that name, or the startup volume when the name
// is absent; throws AgentToolError otherwise.
StorageVolume pickVolume(const AgentDataSource& source, const std::optional<std::string>& name);
// The volume of the list whose mount point holds the (expanded, standard) path.
std::optional<StorageVolume> volume(const std::string& containingPath,
                                    const std::vector<StorageVolume>& volumes);
std::optional<DiskMapInventorySnapshot> savedMap(const AgentDataSource& source,
                                                 const StorageVolume& volume);
// Prepares the heap for decoding the largest file saved in the support
// folder (a map, the receipts, the Story). Saved records are decoded in many
// small allocations, about five bytes for each byte of the file (a map's
// text, tree and composed tree), up to 128 MB; the first decode of a session
// would fault that memory in a page at a time, and every later one reuses
// it. The server calls this as it starts, so that its first call costs what
// later ones do.
void prepareForSavedFiles(const AgentDataSource& source);
std::vector<CapacitySample> capacitySamples(const AgentDataSource& source);
// The same one usable sample at a time; false when the readings cannot be
// read or decoded: what `visit` was handed until then must be dropped.
bool eachCapacitySample(const AgentDataSource& source, const std::function<void(const CapacitySample&)>& visit);
// `held` with the recovery rows of the receipt added when it belongs to the volume.
std::int64_t heldInTrash(std::int64_t held, const CleanupRecord& receipt, const StorageVolume& volume);
Json freeSpaceJSON(const AgentDataSource& source, const StorageVolume& volume,
                   std::int64_t freeNow);
// The same with the bytes the receipts hold in the Trash already summed.
Json freeSpaceJSON(std::int64_t held, std::int64_t freeNow);
Json runwayJSON(const DiskRunway& runway);
Json latestDriveHealth(const AgentDataSource& source);  // a JSON array, possibly empty

// --- storage changes ---

Json storageChanges(const AgentDataSource& source, const std::optional<std::string>& since,
                    const std::optional<std::string>& volumeName,
                    const std::optional<std::string>& path, int limit);
Date parseSince(const std::string& since, Date now);
std::optional<Json> buildFolderSplit(const std::string& path);
std::string signedSize(std::int64_t bytes);  // the Part's `signed`

// --- largest items and measuring ---

Json largestItems(const AgentDataSource& source, const std::optional<std::string>& path,
                  int limit);
Json measurePaths(const std::vector<std::string>& paths, const std::optional<std::string>& pattern,
                  int limit, double timeBudgetSeconds);
// The same timed by `clock`: the deadline starts before the pattern is
// expanded and bounds the expansion and every walk.
Json measurePaths(const std::vector<std::string>& paths, const std::optional<std::string>& pattern,
                  int limit, double timeBudgetSeconds, const Clock& clock);
const StorageFolderSize* folder(const std::string& path, const StorageFolderSize& tree);

// --- suggestions, receipts and proposal reports ---

struct SuggestionFilter {
    std::optional<std::string> volumeName;
    std::optional<std::string> category;
    std::string safety = "all";
    std::int64_t minimumBytes = 0;
    std::optional<std::int64_t> goalBytes;
    int limit = 40;
    // Set after a refresh: the id of the scan saved before it. The reply says
    // whether the scan it lists is another, newer one.
    std::optional<Uuid> refreshedFrom;
};

Json cleanupSuggestions(const AgentDataSource& source, const SuggestionFilter& filter);
Json cleanupReceipts(const AgentDataSource& source, int limit);
Json proposalJSON(const AgentProposal& proposal);

}  // namespace AgentQueries
}  // namespace dravik
