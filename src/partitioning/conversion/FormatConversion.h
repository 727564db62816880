#pragma once

#include <set>
#include <string>

// Finding, mounting and making room.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "partitioning/DiskLayout.h"
#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionJob.h"
#include "partitioning/conversion/ConversionProgress.h"
#include "partitioning/conversion/ConversionServices.h"
#include "partitioning/conversion/VolumeWalk.h"

namespace dravik {
class DiskAuthorizer;
}

namespace dravik::FormatConversion {

// Top-level names of a volume's system folders, which no check, copy or
// comparison visits; below the top they are ordinary names.
const std::set<std::string>& systemFolders();

// Finding, mounting and making room.
//
// Threads: every operation blocks the caller (the conversion's or the
// check's worker, never the main thread) until its diskutil commands end.
// None looks at the stop flag or holds a lock. Failures are GrowErrors
// whose text is the sentence the person sees.

// Where a partition is now: its device identifier and its whole disk's.
struct Located {
    std::string partition;
    std::string disk;
    bool operator==(const Located&) const = default;
};

// The steps' operations over one set of services.
class Operations {
public:
    using Progress = std::function<void(const ConversionProgress&)>;
    // A detail text and an optional fraction.
    using Report = std::function<void(const std::string& detail, std::optional<double> fraction)>;

    explicit Operations(ConversionServices services);
    const ConversionServices& services() const { return m_services; }

    // The partition whose "DiskUUID" is `uuid`, found in diskutil's list.
    Located locate(const std::optional<std::string>& uuid) const;
    // The volumes of the APFS container whose physical store is `partition`;
    // nothing when no container has that store.
    std::optional<std::vector<std::string>> listedAPFSVolumes(const std::string& partition) const;
    // The first of them; nothing on any failure.
    std::optional<std::string> apfsVolume(const std::string& partition) const;
    // The mount point of the partition's volume, mounting it when needed.
    std::string mount(const std::string& partition) const;
    // The mount point of the source's volume mounted read-only (an
    // encrypted one as it is); `name` is for messages.
    std::string mountSource(const std::string& partition, const std::string& name) const;
    // Back to a read-write mount; never fails, leaves the volume as it is on
    // any failure.
    void remountWritable(const std::optional<std::string>& uuid) const;
    // Fails when an APFS source's container holds more than one volume.
    void requireOneVolume(const ConversionJob& job) const;
    // A target partition made before the job recorded it.
    std::optional<std::string> existingTarget(const Located& near, const ConversionJob& job) const;

    // Shrinks a Mac-format source and makes the exFAT target after it;
    // returns the target's unique identifier.
    std::string makeRoom(const ConversionJob& job, DiskAuthorizer& authorizer,
                         const std::shared_ptr<ConversionCancellation>& cancellation, const Progress& progress) const;
    // makeRoom's fraction: the bytes written since the moving stage began
    // over the total to move, at most 0.99; nothing in another stage or
    // without a known, non-zero total.
    static std::optional<double> roomFraction(DiskutilStage stage, std::optional<std::uint64_t> written,
                                              std::optional<std::uint64_t> total);
    // Frees the front of an exFAT source and makes the target there.
    std::string makeRoomInFront(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots,
                                const Progress& progress) const;
    // Bytes in use at or beyond `shrinkTo` of a Mac OS Extended volume;
    // nothing on any failure.
    std::optional<std::uint64_t> bytesToMove(const Located& from, std::int64_t shrinkTo,
                                             DiskAuthorizer& authorizer) const;
    // Puts right a table copy damaged by a cut-off resize.
    void repairPartitionTable(const std::optional<std::string>& uuid, DiskAuthorizer& authorizer) const;

    // Shrinks the source between rounds; may end without shrinking.
    void shrinkOld(const ConversionJob& job, int round, const Report& report) const;
    // At least 64 MiB of free space directly before the partition.
    bool freeSpace(const std::optional<std::string>& beforePartition) const;

private:
    // The free segment directly before the partition, or nothing.
    std::optional<DiskSegment> freeBefore(const std::optional<std::string>& uuid) const;
    // The partition's volume device: an APFS container's first volume.
    std::string volumeDevice(const std::string& partition) const;

    ConversionServices m_services;
};

}  // namespace dravik::FormatConversion

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionProgress.h"
#include "partitioning/SizeLimits.h"
#include "partitioning/conversion/ConversionMethod.h"
#include "partitioning/conversion/CopyChecks.h"
#include "partitioning/conversion/MovedFiles.h"
#include "platform/Clock.h"

namespace dravik::FormatConversion {

// Checking a conversion's copy against its source. Synchronous, on the
// conversion's worker thread. Paths named relative ("/a/b") are resolved
// beneath the open top folder of their volume, never through a link and
// never into another mount; an entry on another mount is left out.

// Attribute names the system stamps on files by itself, left out of the comparison.
const std::set<std::string>& stampedAttributes();
// The "user." extended attributes of a full path, its last name not followed;
// what can't be read is left out. Never fails.
std::map<std::string, std::string> attributes(const std::string& path);
// True when an attribute of `source`, other than the stamped ones, is
// missing on `target` or holds other bytes there. Never fails.
bool lostAttributes(const std::string& source, const std::string& target);

// Compares every entry of the source volume with the target's, byte for
// byte, and throws CopyMismatch naming every difference at the end. Throws
// GrowError::cancelled() when stopped, unreadableFolders() when a source
// folder can't be read, PosixError when the target can't be opened.
CopyComparison compare(const std::string& source, const std::string& target, std::int64_t totalBytes,
                       const ConversionCancellation& cancellation,
                       const std::function<void(const ConversionProgress&)>& progress,
                       Clock& clock = Clock::system());
// Finds and mounts both partitions of `job` (the source read-only unless
// it is encrypted) and compares them. Every failure is passed on.
CopyComparison verify(const Operations& operations, const ConversionJob& job,
                      const ConversionCancellation& cancellation,
                      const std::function<void(const ConversionProgress&)>& progress);
// The fingerprint of the volume at `root` by the same walk; equal to the one
// compare gave when nothing changed since. Throws as compare does.
SourceFingerprint fingerprint(const std::string& root, const ConversionCancellation& cancellation);

// The regular files of the source not yet on the target (with their sizes),
// and those that are, depth first in name order, and the source folders that
// couldn't be read (a round must not start while any is left out). Throws
// only GrowError::cancelled().
struct FilesToCopy {
    std::vector<std::pair<std::string, std::int64_t>> waiting;
    std::vector<std::string> copied;
    std::vector<UnreadableFolder> unreadable;
};
FilesToCopy filesToCopy(const std::string& source, const std::string& target,
                        const ConversionCancellation& cancellation);

// Byte for byte checks of the copies at the given relative paths; throws
// only GrowError::cancelled().
struct CheckedCopies {
    std::vector<std::pair<std::string, FileStamp>> matched;
    std::vector<std::string> mismatched;
};
CheckedCopies checkCopies(const std::vector<std::string>& paths, const std::string& source, const std::string& target,
                          const ConversionCancellation& cancellation);

// Removes the copies at the given relative paths from the target, except
// one whose original already moved and is gone or replaced. Never fails.
void discardMismatchedCopies(const std::vector<std::string>& paths, const std::string& target,
                             const std::string& source, const MovedFiles::Map& moved);

// Deletes the original at `relative` below `root` when its stamp still
// equals `stamp`; true when it did. Throws GrowError
// "Couldn’t delete <path> after copying it: <reason>".
bool deleteOriginal(const std::string& root, const std::string& relative, const FileStamp& stamp);

// Records the unchanged originals of `matched` in `movedFiles`, then deletes
// them, several folders at once, noting each deletion in `moved`. The
// record is saved at the end, also when a deletion failed: then the other
// folders stop before their next file, and the first failure is thrown.
void deleteOriginals(const std::vector<std::pair<std::string, FileStamp>>& matched, const std::string& source,
                     const MovedFiles& movedFiles, MovedFiles::Map& moved);

// The pre-flight check of converting `segment` of `disk` to `format`: the
// sizes the conversion will use, what keeps it from starting and what the
// person should know. Reads every folder of the volume, mounting it through
// `operations` when it isn't mounted. `limits` are the source's resize
// limits, for a copy to exFAT only. Throws only GrowError::cancelled().
ConversionCheck check(const Operations& operations, const DiskSegment& segment, const DiskLayout& disk,
                      NewPartitionFormat format, const std::optional<SizeLimits>& limits,
                      const ConversionCancellation& cancellation);

}  // namespace dravik::FormatConversion
