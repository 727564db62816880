#pragma once

// Partition actions carried out with one diskutil command each, or with
// the exFAT resizer for growing, over the shared raw-disk authoriser.
//
// Threads: as PartitionActing. The value holds no mutable state of its own;
// the authoriser guards its own.

#include <memory>
#include <string>
#include <vector>

#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/PartitionActing.h"
#include "platform/Clock.h"

namespace dravik {

class DiskutilPartitionActions final : public PartitionActing {
public:
    // `snapshots` is the folder of the partition tables saved before a grow.
    DiskutilPartitionActions(std::shared_ptr<DiskAuthorizer> authorizer, std::string snapshots,
                             DiskUtility utility = DiskUtility(), Clock& clock = Clock::system());

    void perform(const PartitionAction& action) override;
    SizeLimits resizeLimits(const DiskSegment& segment) override;
    DiskToolSupport support() const override { return m_utility.support(); }

private:
    void growExFAT(const DiskSegment& segment);

    std::shared_ptr<DiskAuthorizer> m_authorizer;
    std::string m_snapshots;
    DiskUtility m_utility;
    Clock& m_clock;  // not owned; outlives the actions
};

}  // namespace dravik
