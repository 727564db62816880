#pragma once

#include <memory>

#include "compression/CompressPort.h"

namespace dravik {

class Clock;
class TessikModel;

// The Compress page's view of the central model: every reading and
// operation passes straight to it. Main thread only; the model outlives it.
class CompressModelAdapter final : public CompressPort {
public:
    // `clock` is the model's own.
    CompressModelAdapter(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock);

    bool startupVolumeSelected() const override;
    bool canChangeVolume() const override;
    std::vector<std::string> excludedPaths() const override;
    std::string homeFolder() const override;
    Date now() const override;
    void selectStartupVolume() override;
    void openFullDiskAccessSettings() override;
    Observation observeChanges(std::function<void()> changed) const override;

private:
    std::shared_ptr<TessikModel> m_model;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace dravik
