#pragma once

#include "storage/ContainerDisksPort.h"

namespace dravik {

// The Overview's container disks when the page is built without the
// container model (a root view in tests): no engine known, nothing measured,
// so the Containers & VMs area shows only what the storage map found. A
// refresh finishes at once.
class NoContainerDisks final : public ContainerDisksPort {
public:
    std::vector<ContainerEngine> engines() const override { return {}; }
    ContainerEngine engine() const override { return {}; }
    ContainerStorageFigure storage() const override { return {}; }
    std::optional<std::string> status() const override { return std::nullopt; }
    bool select(const ContainerEngine&) override { return false; }
    void refreshDiskSizes(std::stop_token, std::function<void()> done) override { done(); }
    Observation observeChanges(std::function<void()>) const override { return {}; }
};

}  // namespace dravik
