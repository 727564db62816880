/*
 * Puts the concrete container and machine models behind an abstract port, so a page can work
 * without including either model. Calls enter through the port's virtual methods, with the machine
 * calls grouped in a nested object that holds only the machine model. Both objects share ownership
 * of the model they use.
 */
#pragma once

#include <memory>

#include "containers/ContainerStoragePort.h"

namespace dravik {

class ContainerStorageModel;
class ContainerStoragePageReactions;
class VirtualMachineStorageModel;

// The Containers & VMs page's port over the container model and its
// machines' model; it owns the page's reactions.
//
// Threads: main thread only, like the models, which it keeps.
class ContainerStorageModelAdapter final : public ContainerStoragePort {
public:
    // The machines' part of the port over the machine model alone.
    class Machines final : public ContainerStoragePort::Machines {
    public:
        explicit Machines(std::shared_ptr<VirtualMachineStorageModel> model);

        const std::optional<VirtualMachineRemoval>& plan() const override;
        void review(const VirtualMachineStorage& machine) override;
        void remove(const VirtualMachineRemoval& removal) override;
        void closePlan() override;
        Observation observeChanges(std::function<void()> changed) const override;

    private:
        std::shared_ptr<VirtualMachineStorageModel> m_model;
    };

    explicit ContainerStorageModelAdapter(std::shared_ptr<ContainerStorageModel> model);
    // Defined out of line because destroying m_reactions needs the complete type, which is only
    // forward-declared here.
    ~ContainerStorageModelAdapter() override;

    ContainerStoragePageInputs inputs(std::string home) const override;
    std::vector<Observation> observeChanges(std::function<void()> changed) const override;
    ContainerPageEffect perform(const ContainerPageAction& action, ContainerStoragePageState& state,
                                Workspace& workspace) override;
    void perform(const ContainerAnalysisAction& action, bool on, ContainerAnalysisState& state) override;
    void pageShown() override;
    void pageHidden() override;
    // Takes a function instead of a reference, so the page state can be asked for when it is
    // needed; the pointer leaves room for there being none.
    void checkAgain(std::function<const ContainerStoragePageState*()> page) override;
    void startOrbStack() override;
    void clearReceipts() override;
    // Hands out shared ownership, so a caller may keep the machine part after this adapter is
    // gone.
    std::shared_ptr<ContainerStoragePort::Machines> machines() override { return m_machines; }

    const std::optional<ContainerCleanupPlan>& cleanupPlan() const override;
    bool startedOrbStack() const override;
    bool working() const override;
    void executeCleanup(const ContainerCleanupPlan& plan) override;
    void closeCleanupPlan() override;
    std::vector<Observation> observeCleanupReview(std::function<void()> changed) const override;

    const std::optional<LeftoverDiskRemoval>& leftoverPlan() const override;
    bool showsStatus() const override;
    void trashLeftover(const LeftoverDiskRemoval& plan) override;
    void closeLeftoverPlan() override;

private:
    std::shared_ptr<ContainerStorageModel> m_model;
    std::shared_ptr<Machines> m_machines;
    // Declared last and therefore destroyed first, while m_model and m_machines still exist. Keep
    // this order if the reactions refer to either.
    std::unique_ptr<ContainerStoragePageReactions> m_reactions;
};

}  // namespace dravik
