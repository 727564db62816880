#pragma once

// A stand-in for the conversion driver until it lands: every check is
// refused with a sentence saying so, and a run or an undo fails with a
// GrowError that says converting isn't available yet. Nothing is read or
// written.
//
// Threads: stateless; any thread.

#include "partitioning/conversion/ConversionEngine.h"

namespace dravik {

class StandInConversionEngine final : public ConversionEngine {
public:
    static constexpr const char* kNotYet = "Converting isn’t available in this version of Dravik yet.";

    ConversionCheck check(const DiskSegment& segment, const DiskLayout& disk, NewPartitionFormat format,
                          const std::optional<SizeLimits>& limits,
                          const std::shared_ptr<ConversionCancellation>& cancellation) override;
    ConversionJob run(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots,
                      const std::shared_ptr<ConversionCancellation>& cancellation, const Save& save,
                      const Progress& progress) override;
    void undo(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots) override;
};

}  // namespace dravik
