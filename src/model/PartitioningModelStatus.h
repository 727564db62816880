#pragma once

#include <memory>

#include "model/NeighbourPorts.h"
#include "partitioning/PartitioningModel.h"

namespace dravik {

// The central model's view of the partitioning model: whether an action or
// a conversion runs, where the conversion stands, its changes and its
// notices. Main thread only, like the model it reads.
class PartitioningModelStatus final : public PartitioningStatus {
public:
    explicit PartitioningModelStatus(std::shared_ptr<PartitioningModel> model) : m_model(std::move(model)) {}

    bool isBusy() const override { return m_model->isBusy(); }
    std::optional<ConversionPhase> conversionPhase() const override;
    Observation observe(std::function<void()> changed) override;
    void setOnNotice(std::function<void(const std::string&)> onNotice) override {
        m_model->setOnNotice(std::move(onNotice));
    }

    // The partitioning model itself, for the partitioning and drive-health pages.
    const std::shared_ptr<PartitioningModel>& model() const { return m_model; }

private:
    std::shared_ptr<PartitioningModel> m_model;
};

}  // namespace dravik
