#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "core/Observable.h"

namespace dravik {

// What the Overview reads of the container storage model for the
// Containers & VMs area, and how it hands the person over to that page.
// Main thread only.
class ContainerDisksPort {
public:
    virtual ~ContainerDisksPort() = default;

    virtual std::vector<ContainerEngine> engines() const = 0;
    // The engine the Containers & VMs page shows.
    virtual ContainerEngine engine() const = 0;
    // Allocated bytes of each engine's disk images, as last measured.
    virtual std::map<std::string, std::int64_t> diskBytes() const = 0;  // by engine rawValue
    virtual std::map<std::string, std::vector<ContainerDiskLocation>> diskLocations() const = 0;  // by rawValue
    // Present while the container model reports work in progress.
    virtual std::optional<std::string> status() const = 0;
    // Switches that page to `engine` unless it is locked; true when `engine`
    // is the one shown afterwards.
    virtual bool select(const ContainerEngine& engine) = 0;
    // Measures the engines' disk images again and publishes them; calls
    // `done` on the main thread once finished, unless `stop` was requested
    // first. Failures never reach the caller.
    virtual void refreshDiskSizes(std::stop_token stop, std::function<void()> done) = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
