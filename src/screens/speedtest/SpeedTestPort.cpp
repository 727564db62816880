/*
 * Turns the page's controls into calls on the port: a button mode becomes an action, and the
 * action becomes one port call.
 */
#include "screens/speedtest/SpeedTestPort.h"

namespace dravik {

SpeedTestPageAction speedTestButtonAction(SpeedTestButtonPresentation::Mode mode) {
    // Both start and again begin a new test.
    return mode == SpeedTestButtonPresentation::Mode::stop ? SpeedTestPageAction::stop : SpeedTestPageAction::start;
}

void performSpeedTestPageAction(SpeedTestPageAction action, SpeedTestPort& port) {
    switch (action) {
        case SpeedTestPageAction::start: port.start(port.read().selected); break;
        case SpeedTestPageAction::stop: port.stop(); break;
        case SpeedTestPageAction::dismissAlert: port.clearError(); break;
    }
}

}  // namespace dravik
