#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapFiles.h"
#include "platform/Date.h"

namespace dravik {

// The finished-map cache file of each volume. Stateless apart from the
// persistence queue's memory of this process's writes. Only the scan
// driver writes it (through the persistence queue); the driver, the cache
// save itself and the agent server read it under one acceptance rule.
namespace DiskMapCacheStore {

inline constexpr std::string_view kFilePrefix = "disk-map-v7-";

// The file of `volumeID` in `directory` (the application-support folder
// when none is given). Pure.
std::string fileURL(const std::string& volumeID, const std::optional<std::string>& directory);

// Removes from `paths` (compared as they are) the folder of the files and
// every path inside it. Pure but for `paths`.
void eraseContained(std::set<std::string>& paths, const std::optional<std::string>& directory);

// The volume's cache record when its file reads and decodes and holds
// version 7, exactly this volume identity, scanner revision 13, the depth
// asked for (an absent depth counts as 4) and the root asked for (both
// standardised); otherwise nothing, silently, and the file stays as it is.
// With `detail` outline the record's trees keep only their top nodes, for
// a reader that needs the figures and dates alone; what this process wrote
// there is taken from memory while the file is still that one (a short wait
// on the persistence queue).
std::optional<DiskMapCacheRecord> accepted(const std::string& volumeID, const std::string& rootPath, int maxDepth,
                                           const std::optional<std::string>& directory,
                                           DiskMapFiles::Detail detail = DiskMapFiles::Detail::whole);

// Writes the record unless a newer scan generation of the volume has
// started (or already left a checkpoint of the same map) since
// `generationStartedAt`, or the accepted file already there is newer.
// Failures are swallowed: the old file stays whole. Runs on the persistence
// queue; the caller waits.
void save(const DiskMapCacheRecord& record, const std::optional<std::string>& directory,
          std::optional<Date> generationStartedAt);

// save() in two steps, for a caller that makes the file while it does
// something else: prepare() writes and syncs the new file beside the old one
// (on any thread, off the persistence queue); place() applies save()'s rules
// on the queue and puts it in place, or drops it, the old file untouched.
struct Prepared {
    DiskMapCacheRecord outline;  // the record with its trees cut to their top nodes
    std::optional<std::string> directory;
    std::optional<AtomicFile::PreparedFile> file;  // nothing when writing it failed
};
Prepared prepare(const DiskMapCacheRecord& record, const std::optional<std::string>& directory);
void place(Prepared prepared, std::optional<Date> generationStartedAt);

}  // namespace DiskMapCacheStore
}  // namespace dravik
