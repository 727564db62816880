#pragma once

// Running a conversion: the driver, the last three steps and undoing.

#include <optional>
#include <string>

#include "partitioning/conversion/CopyInRounds.h"
#include "partitioning/conversion/FormatConversion.h"

namespace dravik::FormatConversion {

// Threads: each blocks the conversion's worker thread (never the main
// thread) until its commands end. The cancellation is the one object shared
// with other threads; its flag and disk-changing mark are touched only
// under its lock. `save` and `progress` are called on the calling thread.

// Runs `job` from the step after its last finished one to the end, saving
// the job after every step; gives the finished job. The source is put back
// to a read-write mount after a failure while the originals are still on it.
ConversionJob run(const Operations& operations, const ConversionJob& job, DiskAuthorizer& authorizer,
                  const std::string& snapshots, const std::shared_ptr<ConversionCancellation>& cancellation,
                  const SaveJob& save, const ReportProgress& progress);

// Removes the source partition once its copy is checked and it hasn't
// changed since `verified`; saves `removingOld` before the first change.
void removeOld(const Operations& operations, ConversionJob& job, const std::optional<SourceFingerprint>& verified,
               ConversionCancellation& cancellation, const SaveJob& save, const ReportProgress& progress);
// An APFS source whose removal was cut off after its container lost its
// volumes. Never fails.
bool isHalfRemoved(const Operations& operations, const ConversionJob& job, const Located& located);
// Grows a Mac-format target into the free space after it.
void growForward(const Operations& operations, const ConversionJob& job);
// Grows an exFAT target back over the free space in front of it.
void grow(const Operations& operations, const ConversionJob& job, DiskAuthorizer& authorizer,
          const std::string& snapshots);
// Gives the target its final name.
void finish(const Operations& operations, const ConversionJob& job);
// That name: the new one, else the old one, cut for an exFAT target to its
// leading whole characters within 11 UTF-16 units.
std::string finalName(const ConversionJob& job);

// Removes the target of an undoable job and gives its space back to the
// source. Never saves the job; works from what the disk shows, so it can be
// asked again after it failed part way.
void undo(const Operations& operations, const ConversionJob& job, DiskAuthorizer& authorizer,
          const std::string& snapshots);

}  // namespace dravik::FormatConversion
