#pragma once

#include <memory>

#include "screens/partitioning/SelectedVolumePort.h"

namespace dravik {

class TessikModel;

// The central model's selected volume. The model outlives the port.
class SelectedVolumeModelAdapter final : public SelectedVolumePort {
public:
    explicit SelectedVolumeModelAdapter(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {}
    Volume current() const override;
    Observation observe(std::function<void()> changed) const override;

private:
    std::shared_ptr<TessikModel> m_model;
};

}  // namespace dravik
