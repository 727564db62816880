#pragma once

#include <memory>

#include "screens/partitioning/PartitionSheetPort.h"

namespace dravik {

class PartitioningModel;

// The sheets' port over the application's partitioning model; the model
// outlives it. Main thread only.
class PartitionSheetModelAdapter final : public PartitionSheetPort {
public:
    explicit PartitionSheetModelAdapter(std::shared_ptr<PartitioningModel> model) : m_model(std::move(model)) {}
    void perform(const PartitionAction& action) override;
    void resizeLimits(const DiskSegment& segment,
                      std::function<void(std::variant<SizeLimits, GrowError>)> done) override;
    DiskToolSupport support() const override;
    std::string diskLabel(const DiskLayout& disk) const override;

private:
    std::shared_ptr<PartitioningModel> m_model;
};

}  // namespace dravik
