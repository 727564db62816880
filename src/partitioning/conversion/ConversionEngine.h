#pragma once

// What the partitioning model calls to check, run and undo a conversion.
// Every call blocks until it is done and runs on a worker thread owned by
// the caller, never on the main thread; failures are GrowErrors (the
// person's stop is GrowError::cancelled()). The model's tests script it;
// the conversion driver implements it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "partitioning/DiskLayout.h"
#include "partitioning/PartitionFormat.h"
#include "partitioning/SizeLimits.h"
#include "partitioning/conversion/ConversionCancellation.h"
#include "partitioning/conversion/ConversionJob.h"
#include "partitioning/conversion/ConversionMethod.h"
#include "partitioning/conversion/ConversionProgress.h"

namespace dravik {

class DiskAuthorizer;

class ConversionEngine {
public:
    using Save = std::function<void(const ConversionJob&)>;
    using Progress = std::function<void(const ConversionProgress&)>;

    virtual ~ConversionEngine() = default;

    // What the engine can do with the Mac formats on this machine.
    virtual ConversionSupport support() const = 0;

    // The pre-flight check of converting `segment` of `disk` to `format`;
    // `limits` only for a copy to exFAT. Throws only the stop.
    virtual ConversionCheck check(const DiskSegment& segment, const DiskLayout& disk, NewPartitionFormat format,
                                  const std::optional<SizeLimits>& limits,
                                  const std::shared_ptr<ConversionCancellation>& cancellation) = 0;

    // Runs `job` from its next step to the end, calling `save` after every
    // step and `progress` as it goes (both on the calling thread; `progress`
    // must return at once). Gives the finished job.
    virtual ConversionJob run(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots,
                              const std::shared_ptr<ConversionCancellation>& cancellation, const Save& save,
                              const Progress& progress) = 0;

    // Puts an undoable job's source back as it was; never saves the job.
    virtual void undo(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots) = 0;
};

}  // namespace dravik
