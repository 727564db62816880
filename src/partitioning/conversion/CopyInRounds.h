#pragma once

// The copy step of a conversion whose files don't fit on the target at
// once: rounds of copy, check, record, delete the originals, shrink the
// source and grow the target, then one last pass over the whole volume.
//
// Threads: runs on the conversion's worker thread and blocks it. The
// cancellation is the one object shared with other threads (its flag is set
// from the main thread); `save` and `progress` are called on the worker.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionJob.h"
#include "partitioning/conversion/ConversionProgress.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/MovedFiles.h"

namespace dravik {
class DiskAuthorizer;
}

namespace dravik::FormatConversion {

// Stores a job durably; may throw.
using SaveJob = std::function<void(const ConversionJob&)>;
using ReportProgress = std::function<void(const ConversionProgress&)>;

// Copies `job`'s source onto its target in rounds, deleting each original
// only after its copy was flushed, checked and recorded in `movedFiles`.
// `snapshots` is the folder the grow's snapshot file goes in. May set the
// job's `deletedOriginals` (saving it through `save` before the first
// deletion). Gives the number of items copied without all their metadata.
// Throws GrowError (the stop is GrowError::cancelled(); a mismatched copy
// of a round is one naming it), or the error of a step it calls, passed on.
std::int64_t copyInRounds(const Operations& operations, ConversionJob& job, DiskAuthorizer& authorizer,
                          const std::string& snapshots, const MovedFiles& movedFiles,
                          const std::shared_ptr<ConversionCancellation>& cancellation, const SaveJob& save,
                          const ReportProgress& progress);

// A waiting file's share of the target's room: its size in whole blocks
// plus one block, saturating.
std::int64_t roundCost(std::int64_t size, std::int64_t block);

// A round's files: `waiting` in order, each taken while the costs so far
// and its own fit into `room`; one that doesn't is passed over.
struct RoundChoice {
    std::vector<std::string> paths;
    std::int64_t bytes = 0;  // the sum of their costs
};
RoundChoice chooseRoundFiles(const std::vector<std::pair<std::string, std::int64_t>>& waiting, std::int64_t room,
                             std::int64_t block);

// Flushes the whole file system mounted at `mountPoint` to its medium, so
// that copies are read back from it and never exist only in memory. Throws
// GrowError "Couldn’t save <mount point>: <reason>".
void flushVolume(const std::string& mountPoint);

}  // namespace dravik::FormatConversion
