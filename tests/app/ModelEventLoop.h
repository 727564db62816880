#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "FixtureModel.h"

namespace dravik::test {

// Runs the fixture model's main thread and Qt's event loop until `done`
// holds (at most a minute); true when it held.
inline bool settleWithEvents(FixtureModel& fixture, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        fixture.executor->runPending();
        QCoreApplication::processEvents();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace dravik::test
