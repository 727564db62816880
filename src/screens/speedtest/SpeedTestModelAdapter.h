#pragma once

#include <memory>

#include "compression/CompressionRecords.h"
#include "core/Observable.h"
#include "screens/speedtest/SpeedTestPort.h"

namespace dravik {

class Clock;
class SpeedTestModel;
class TessikModel;

// The Speed Test page's port over the central model, its speed-test model
// and the compression model's phase. Holds the central model weakly: a page
// that outlives it reads a disconnected volume. Main thread only.
class SpeedTestModelAdapter final : public SpeedTestPort {
public:
    // `compressionPhase`: none reads as idle. `clock`: the model's own.
    SpeedTestModelAdapter(std::weak_ptr<TessikModel> model, std::shared_ptr<SpeedTestModel> speedTest,
                        std::shared_ptr<const Observable<CompressionPhase>> compressionPhase,
                        std::shared_ptr<Clock> clock);

    SpeedTestPageInputs read() const override;
    void start(const StorageVolume& volume) override;
    void stop() override;
    void clearError() override;
    std::vector<Observation> observe(std::function<void()> changed) override;

private:
    std::weak_ptr<TessikModel> m_model;
    std::shared_ptr<SpeedTestModel> m_speedTest;
    std::shared_ptr<const Observable<CompressionPhase>> m_compressionPhase;
    std::shared_ptr<Clock> m_clock;
};

}  // namespace dravik
