#pragma once

#include <memory>

#include "screens/health/DriveHealthPort.h"

namespace dravik {

class PartitioningModel;
class TessikModel;

// The Drive Health page's port over the central model (its preferences,
// sections and drive-health monitor) and the partitioning model (its
// disks). Holds the central model weakly: a page that outlives it reads
// no readings, alerts off, and changes nothing.
class DriveHealthModelAdapter final : public DriveHealthPort {
public:
    DriveHealthModelAdapter(std::weak_ptr<TessikModel> model, std::shared_ptr<PartitioningModel> partitioning);

    const std::vector<DiskLayout>& disks() const override;
    bool hasLoaded() const override;
    void refresh() override;
    std::vector<DriveHealthReading> readings(const DiskLayout& disk) const override;
    bool alerts() const override;
    void setAlerts(bool on) override;
    void openLoginSettings() override;
    std::vector<Observation> observe(std::function<void()> changed) override;

private:
    std::weak_ptr<TessikModel> m_model;
    std::shared_ptr<PartitioningModel> m_partitioning;
};

}  // namespace dravik
