/*
 * Forwards the sheets' requests to the partitioning model, which does the work and calls back with
 * the limits.
 */
#include "screens/partitioning/PartitionSheetModelAdapter.h"

#include "partitioning/PartitioningModel.h"
#include "screens/partitioning/DiskLabels.h"

namespace dravik {

void PartitionSheetModelAdapter::perform(const PartitionAction& action) { m_model->perform(action); }

void PartitionSheetModelAdapter::resizeLimits(const DiskSegment& segment,
                                              std::function<void(std::variant<SizeLimits, GrowError>)> done) {
    m_model->resizeLimits(segment, std::move(done));
}

DiskToolSupport PartitionSheetModelAdapter::support() const { return m_model->actionSupport(); }

std::string PartitionSheetModelAdapter::diskLabel(const DiskLayout& disk) const {
    // The label is worked out against the model's whole disk list, not this disk alone; the
    // qualifier reaches the free function instead of this method.
    return dravik::diskLabel(disk, *m_model->disks()).text();
}

}  // namespace dravik
