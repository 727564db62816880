#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerEngine.h"
#include "containers/ContainerStorageFigure.h"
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
    // The engines' and virtual machines' space as the Containers & VMs page
    // shows it, as last measured.
    virtual ContainerStorageFigure storage() const = 0;
    // Present while the container model reports work in progress.
    virtual std::optional<std::string> status() const = 0;
    // Switches that page to `engine` unless it is locked; true when `engine`
    // is the one shown afterwards.
    virtual bool select(const ContainerEngine& engine) = 0;
    // Measures the engines' disk images again and publishes them, and
    // starts the first analysis of the virtual machines when none has run;
    // calls `done` on the main thread once the disk images are measured,
    // unless `stop` was requested first. Failures never reach the caller.
    virtual void refreshDiskSizes(std::stop_token stop, std::function<void()> done) = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
