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
