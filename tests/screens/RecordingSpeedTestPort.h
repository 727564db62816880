#pragma once

#include <vector>

#include "screens/speedtest/SpeedTestPort.h"

namespace dravik::test {

// The Speed Test page's port over values the test sets; it records what the
// page asks for. Clearing the error clears it, as the model does.
class RecordingSpeedTestPort final : public SpeedTestPort {
public:
    SpeedTestPageInputs read() const override { return inputs; }
    void start(const StorageVolume& volume) override { started.push_back(volume); }
    void stop() override { ++stops; }
    void clearError() override {
        ++clears;
        inputs.error.reset();
        changed();
    }
    std::vector<Observation> observe(std::function<void()> onChange) override {
        std::vector<Observation> out;
        out.push_back(m_changes.observe([onChange = std::move(onChange)](int) { onChange(); }));
        return out;
    }

    // Changes the inputs and tells the page.
    template <class F>
    void update(F&& change) {
        change(inputs);
        changed();
    }
    void changed() { m_changes.set(m_changes.value() + 1); }

    SpeedTestPageInputs inputs;
    std::vector<StorageVolume> started;
    int stops = 0;
    int clears = 0;

private:
    Observable<int> m_changes{0};
};

}  // namespace dravik::test
