#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/CleanupRecord.h"
#include "core/FileSystemIdentity.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"
#include "platform/Uuid.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// Decides, for every row of every receipt, whether its item is demonstrably
// gone from the Trash, around an emptying: `capture` takes a baseline before,
// `resolve` compares it with the Trash after, and `apply` drops the gone rows
// from the receipts. An item counts as gone only when every check that it is
// the same item in the same Trash on the same volume passes and it is now
// missing; every doubt keeps the row. Pure functions of their arguments and
// of what the probe shows; they keep no state, write nothing and may run on
// any thread.
//
// On Linux the startup volume's Trash is the home Trash's "files" folder and
// another volume's is "<mount>/.Trash/<uid>/files" or "<mount>/.Trash-<uid>/files",
// whichever the recorded path lies in.
class TrashReceiptReconciliation {
public:
    struct Key {
        Uuid recordID;
        Uuid itemID;
        auto operator<=>(const Key&) const = default;
        bool operator==(const Key&) const = default;
    };

    // One recorded item as it was before the emptying.
    struct Baseline {
        RecoveryItem item;
        std::optional<std::string> recordedVolumeID;
        std::optional<std::string> recordedRoot;
        std::string volumeID;
        FileSystemIdentity trashIdentity;
        bool wasPresent = false;
        bool sizeWasVerified = false;
        bool operator==(const Baseline&) const = default;
    };

    // Stored inside the pending Trash check.
    struct Snapshot {
        std::map<Key, Baseline> entries;
        bool operator==(const Snapshot&) const = default;
    };

    struct Resolution {
        std::map<Uuid, std::set<Uuid>> goneItemIDs;  // by receipt id
        std::set<Uuid> observedRemovalIDs;          // present in the baseline, gone now
        std::set<Uuid> verifiedRemovalIDs;          // of those, the ones whose size was verified
        bool operator==(const Resolution&) const = default;
    };

    // What lstat shows of one path.
    struct Entry {
        FileSystemIdentity identity;
        bool isDirectory = false;
        bool isSymbolicLink = false;
        bool isRegularFile = false;
        bool operator==(const Entry&) const = default;
    };

    struct PathState {
        enum class Kind { present, missing, unreadable };
        Kind kind = Kind::missing;
        Entry entry;  // meaningful when present

        static PathState present(Entry e) { return {Kind::present, e}; }
        static PathState missing() { return {Kind::missing, {}}; }
        static PathState unreadable() { return {Kind::unreadable, {}}; }
    };

    // The part of a file measurement the reconciliation needs: its identity
    // and the bytes it occupies (allocated size, else its length).
    struct FileMetrics {
        std::int64_t allocatedSize = 0;
        std::int64_t itemCount = 0;
        std::optional<Date> newestModificationDate;
        FileSystemIdentity identity;
    };

    // Every look at the file system goes through these four functions.
    struct Probe {
        std::function<PathState(const std::string&)> entry;
        std::function<bool(const std::string&)> opensDirectory;
        std::function<std::optional<FileMetrics>(const std::string&)> regularFileMetrics;
        std::function<std::string(const std::string&)> volumeIdentity;

        // The real file system; volume identities through `volumes`.
        static Probe live(const VolumeInfoProvider& volumes = VolumeInfoProvider::system());
    };

    // Where a recorded item should be now.
    struct Location {
        StorageVolume volume;
        std::string root;   // the home folder (startup volume) or the current mount path
        std::string trash;  // the Trash folder holding the item
        std::string item;   // the item, rebased onto the current mount path
        bool permitsDeviceRebind = false;
    };

    struct Observation {
        FileSystemIdentity trashIdentity;
        FileSystemIdentity itemIdentity;  // zero when missing
        bool isPresent = false;
        bool isRegularFile = false;
    };

    // The baseline of every row that can be located and observed. A stop
    // request ends it at the next row with what was gathered.
    static Snapshot capture(const std::vector<CleanupRecord>& records, const std::vector<StorageVolume>& volumes,
                            const std::string& homeURL, const Probe& probe, std::stop_token stop = {});

    // The rows that are gone now, judged against `snapshot`. A stop request
    // ends it at the next row with what was gathered.
    static Resolution resolve(const Snapshot& snapshot, const std::vector<CleanupRecord>& records,
                              const std::vector<StorageVolume>& volumes, const std::string& homeURL,
                              const Probe& probe, std::stop_token stop = {});

    // The receipts with gone rows dropped, verified sizes added to the
    // permanently removed totals (saturating) and the removal date set.
    static std::vector<CleanupRecord> apply(const Resolution& resolution, const std::vector<CleanupRecord>& records,
                                            Date date);

    // Where one row's item should be now; nothing when any check fails (a
    // volume not connected or of another identity, a path outside its Trash).
    static std::optional<Location> location(const RecoveryItem& item, const CleanupRecord& record,
                                            const std::vector<StorageVolume>& volumes, const std::string& homeURL,
                                            const Probe& probe);
    // What is at a location now, every folder on the way checked; nothing
    // when anything there is in doubt.
    static std::optional<Observation> observe(const Location& location, const Probe& probe);

    // What Probe::live reads: lstat of a path; and a regular file measured
    // between two lstats that must agree.
    static PathState inspectEntry(const std::string& path);
    static std::optional<FileMetrics> inspectRegularFileMetrics(const std::string& path);

};

void to_json(Json& j, const TrashReceiptReconciliation::Key& v);
void from_json(const Json& j, TrashReceiptReconciliation::Key& v);
void to_json(Json& j, const TrashReceiptReconciliation::Baseline& v);
void from_json(const Json& j, TrashReceiptReconciliation::Baseline& v);
void to_json(Json& j, const TrashReceiptReconciliation::Snapshot& v);
void from_json(const Json& j, TrashReceiptReconciliation::Snapshot& v);

}  // namespace dravik
