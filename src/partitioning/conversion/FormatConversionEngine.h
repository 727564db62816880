#pragma once

// The conversion engine the partitioning model uses: the pre-flight check,
// the driver and undo over one set of services (the machine's by default).
//
// Threads: every call blocks the caller's worker thread; the engine keeps no
// state of its own, so calls from several workers may overlap.

#include "partitioning/conversion/ConversionEngine.h"
#include "partitioning/conversion/ConversionDriver.h"

namespace dravik {

class FormatConversionEngine final : public ConversionEngine {
public:
    // Over ConversionServices::system().
    FormatConversionEngine();
    explicit FormatConversionEngine(ConversionServices services);

    ConversionSupport support() const override;
    ConversionCheck check(const DiskSegment& segment, const DiskLayout& disk, NewPartitionFormat format,
                          const std::optional<SizeLimits>& limits,
                          const std::shared_ptr<ConversionCancellation>& cancellation) override;
    ConversionJob run(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots,
                      const std::shared_ptr<ConversionCancellation>& cancellation, const Save& save,
                      const Progress& progress) override;
    void undo(const ConversionJob& job, DiskAuthorizer& authorizer, const std::string& snapshots) override;

private:
    FormatConversion::Operations m_operations;
};

}  // namespace dravik
