#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <thread>

#include "FixtureModel.h"
#include "ProcessProbe.h"

namespace dravik::test {

// Runs the fixture model's main thread and Qt's event loop until `done`
// holds (at most a minute); true when it held.
inline bool settleWithEvents(FixtureModel& fixture, const std::function<bool()>& done) {
    return eventually([&] {
        fixture.executor->runPending();
        QCoreApplication::processEvents();
        return done();
    });
}

}  // namespace dravik::test
