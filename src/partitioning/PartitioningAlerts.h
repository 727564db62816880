#pragma once

// The modal alerts the partitioning model shows (why a quit must wait, and
// whether to stop a running conversion). The shell presents them over its
// window without blocking; the completion gets the index of the pressed
// button, in the order given.
//
// Threads: main thread only; the completion runs on the main thread, once.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace dravik {

class PartitioningAlerts {
public:
    struct Alert {
        std::string message;
        std::string informativeText;
        std::vector<std::string> buttons;  // the first is the default
        bool operator==(const Alert&) const = default;
    };

    virtual ~PartitioningAlerts() = default;
    virtual void show(Alert alert, std::function<void(std::size_t button)> completion) = 0;
};

}  // namespace dravik
