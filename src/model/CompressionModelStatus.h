#pragma once

#include <memory>

#include "compression/CompressionModel.h"
#include "model/NeighbourPorts.h"

namespace dravik {

// The central model's view of the Compress page model: its completed
// savings. Main thread only, like the model it reads.
class CompressionModelStatus final : public CompressionStatus {
public:
    explicit CompressionModelStatus(std::shared_ptr<CompressionModel> model) : m_model(std::move(model)) {}

    std::optional<std::int64_t> completedSavings() const override { return m_model->completedSavings().value(); }
    Observation observeSavings(std::function<void()> changed) override {
        return m_model->completedSavings().observe([changed = std::move(changed)](const auto&) { changed(); });
    }

    // The page model itself, for the Compress page.
    const std::shared_ptr<CompressionModel>& model() const { return m_model; }

private:
    std::shared_ptr<CompressionModel> m_model;
};

}  // namespace dravik
