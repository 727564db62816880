#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "cleanup/PathEntry.h"
#include "cleanup/RecoveryVolumeContext.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/FileMetrics.h"
#include "core/FileSystemScanScope.h"
#include "core/SafePathPolicy.h"
#include "platform/VolumeInfoProvider.h"

namespace dravik {

// The volume and path checks that moving, restoring and removing share, for
// the one volume the executor works on: its root is the person's home folder
// (scope `home`, the startup volume) or a volume's mount folder (scope
// `volume`, "external" below). A path string is never trusted: an entry is
// reached from the root component by component, every step a non-link on
// the root's device.
//
// Threads: immutable after construction; every call may run on any thread,
// also at the same time as others. measuredCopy runs one walk on the shared
// WorkerPool and waits for it before it returns. Nothing here changes the
// disk. Errors: TessikError (with the sentences of CleanupMessages),
// PosixError (errno and path), CancellationError.
class CleanupPathChecks {
public:
    // Non-owning: the volume provider outlives the checks.
    CleanupPathChecks(std::string_view homeURL, FileSystemScanScope scope, const VolumeInfoProvider& volumes);

    const SafePathPolicy& policy() const { return m_policy; }
    // The policy's home folder, standardized.
    const std::string& root() const { return m_root; }
    bool isExternal() const { return m_policy.scope().isVolume(); }

    // The id of the volume at the root ("/" for the startup volume); an
    // external volume without identity gets "home-volume:<root>".
    std::string currentVolumeID() const;
    // Nothing for the startup volume; for an external one the plan must name
    // this volume and its current mount location.
    void validateExternalPlan(const CleanupPlan& plan) const;
    // The context for restoring or removing the items of `record`.
    RecoveryVolumeContext recoveryContext(const CleanupRecord* record) const;
    // The same, or nothing when it cannot be had: then every item of
    // `record` gets the reason as its row in `failures`.
    std::optional<RecoveryVolumeContext> recoveryContextOrFailures(const CleanupRecord& record,
                                                                   std::vector<CleanupFailure>& failures) const;
    // The root, which must be a real folder; with `volumeID`, the connected
    // volume must still be that one.
    PathEntry rootEntry(const std::optional<std::string>& volumeID) const;
    // Walks from the root (or "/" on the startup volume for a path outside
    // the home folder) to `url`, every component a non-link on
    // `rootDeviceID`; the entry of `url`.
    PathEntry validatedEntry(const std::string& url, const RecoveryVolumeContext& context,
                             std::uint64_t rootDeviceID) const;

    // A recovery row's two paths, checked and rebased onto today's root, and
    // the Trash folder that holds the copy.
    struct RecoveryPaths {
        std::string original;
        std::string recovery;
        std::string trashRoot;
    };
    // Whether the original place may be reached through a link (removing
    // never goes there; restoring writes there).
    enum class LinksToOriginal { allowed, refused };
    RecoveryPaths recoveryPaths(const RecoveryItem& item, const RecoveryVolumeContext& context,
                                LinksToOriginal links) const;

    // The copy found in the Trash is the recorded one: same file number, and
    // the recorded device or, for a volume matched by its id, the root's.
    static bool isRecordedCopy(const PathEntry& copy, const FileSystemIdentity& recorded,
                               const RecoveryVolumeContext& context, const PathEntry& root);
    // The refusals of measuredCopy, in the caller's words.
    struct CopyRefusals {
        const char* otherCopy;  // the copy is another file than `expected`
        const char* changed;    // its size is not the recorded one
    };
    // Measures the copy; its identity must be `expected` and its size the
    // recorded one, if need be with package contents skipped. Meanwhile
    // nothing inside may lie on another device than `rootDeviceID`
    // (treeStaysOnDevice). The first measurement.
    static FileMetrics measuredCopy(const std::string& recovery, const FileSystemIdentity& expected,
                                    std::int64_t recordedSize, CopyRefusals refusals, std::uint64_t rootDeviceID,
                                    const std::stop_token& stop);

    // `url` moved from below `from` to the same place below `to`.
    static std::string rebased(const std::string& url, const std::string& from, const std::string& to);
    // lstat of the path.
    static PathEntry pathEntry(const std::string& url);
    // Nothing inside `url` (links skipped) lies on another device.
    static void treeStaysOnDevice(const std::string& url, std::uint64_t deviceID, std::stop_token stop = {});
    // Strictly inside, component by component, after standardizing both.
    static bool isDescendant(const std::string& url, const std::string& ancestor);
    // When the item at `url` arrived in the Trash (seconds since 1970).
    static std::optional<double> arrivalTime(const std::string& url);
    // lstat succeeds (true) or finds nothing (false); any other failure throws.
    static bool pathExists(const std::string& url);
    // Throws when anything is at `url`.
    static void requireMissing(const std::string& url);
    // This process may write `url` and take it out of its folder.
    static bool mayTakeAway(const std::string& url);

private:
    SafePathPolicy m_policy;
    std::string m_root;
    const VolumeInfoProvider& m_volumes;
};

}  // namespace dravik
