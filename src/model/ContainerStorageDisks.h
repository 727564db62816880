#pragma once

#include <memory>

#include "storage/ContainerDisksPort.h"

namespace dravik {

class ContainerStorageModel;

// The Overview's reading of the container storage model: the engines, the
// figure of their and the virtual machines' space and the work in progress,
// and the hand-over to the Containers & VMs page. Main thread only, like the
// model.
class ContainerStorageDisks final : public ContainerDisksPort {
public:
    explicit ContainerStorageDisks(std::shared_ptr<ContainerStorageModel> model) : m_model(std::move(model)) {}

    std::vector<ContainerEngine> engines() const override;
    ContainerEngine engine() const override;
    ContainerStorageFigure storage() const override;
    std::optional<std::string> status() const override;
    bool select(const ContainerEngine& engine) override;
    void refreshDiskSizes(std::stop_token stop, std::function<void()> done) override;
    [[nodiscard]] Observation observeChanges(std::function<void()> changed) const override;

private:
    std::shared_ptr<ContainerStorageModel> m_model;
};

}  // namespace dravik
