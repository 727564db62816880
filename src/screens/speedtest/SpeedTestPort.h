#pragma once

#include <functional>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/Observable.h"
#include "screens/speedtest/SpeedTestPagePresentation.h"

namespace dravik {

// What the Speed Test page reads and does. The application's is
// SpeedTestModelAdapter over the central and the speed-test models; tests use
// a recording fake. Main thread only.
class SpeedTestPort {
public:
    virtual ~SpeedTestPort() = default;

    // Copies of everything the page shows, read now.
    virtual SpeedTestPageInputs read() const = 0;
    // Starts a test of `volume`, or puts its blocker into the error.
    virtual void start(const StorageVolume& volume) = 0;
    // Asks the running test to stop within one transfer; nothing when none runs.
    virtual void stop() = 0;
    virtual void clearError() = 0;
    // Runs `changed` after each change of what read() gives.
    [[nodiscard]] virtual std::vector<Observation> observe(std::function<void()> changed) = 0;
};

// What the page's controls ask for.
enum class SpeedTestPageAction { start, stop, dismissAlert };

// What the panel's round button asks for in its mode.
SpeedTestPageAction speedTestButtonAction(SpeedTestButtonPresentation::Mode mode);

// Start tests the volume selected at the moment of the click.
void performSpeedTestPageAction(SpeedTestPageAction action, SpeedTestPort& port);

}  // namespace dravik
