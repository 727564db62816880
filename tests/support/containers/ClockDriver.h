#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "ManualClock.h"

namespace dravik::test {

// Moves the manual clock on whenever the helper's wait sleeps, calling
// `onSleep` with the number of the sleep first, by `step` seconds each time.
class ClockDriver {
public:
    ClockDriver(test::ManualClock& clock, std::function<void(int)> onSleep = {}, double step = 0.25)
        : m_thread([&clock, onSleep, step](std::stop_token stop) {
              int sleeps = 0;
              while (!stop.stop_requested()) {
                  if (clock.sleepers() == 0) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      continue;
                  }
                  if (onSleep) onSleep(++sleeps);
                  clock.advance(step);
              }
          }) {}

private:
    std::jthread m_thread;
};

}  // namespace dravik::test
