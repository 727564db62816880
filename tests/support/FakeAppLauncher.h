#pragma once

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "platform/AppLauncher.h"
#include "platform/PosixError.h"

namespace dravik::test {

// An AppLauncher that records what it was asked to start and starts
// nothing; `failing` makes every launch throw as for a missing program,
// `onLaunch` lets a test act as the started program would.
class FakeAppLauncher final : public AppLauncher {
public:
    void launch(const std::vector<std::string>& arguments) override {
        launches.push_back(arguments);
        if (failing) throw PosixError(ENOENT, "/nonexistent/dravik");
        if (onLaunch) onLaunch(arguments);
    }
    void reapEnded() override { ++reaps; }

    bool failing = false;
    std::function<void(const std::vector<std::string>&)> onLaunch;
    std::vector<std::vector<std::string>> launches;
    int reaps = 0;
};

}  // namespace dravik::test
