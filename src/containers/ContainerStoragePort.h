#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerStoragePagePresentation.h"
#include "containers/LeftoverDiskRemoval.h"
#include "containers/VirtualMachineStorage.h"
#include "core/Observable.h"

namespace dravik {

class Workspace;

// What the Containers & VMs page's views read of the container and machine
// models and ask of them, grouped by the view that asks. The application's
// is ContainerStorageModelAdapter.
//
// Threads: main thread only.
class ContainerStoragePort {
public:
    // The machine list's reviews and the sheet of the removal under review.
    class Machines {
    public:
        virtual ~Machines() = default;

        virtual const std::optional<VirtualMachineRemoval>& plan() const = 0;
        // Puts `machine`'s removal under review.
        virtual void review(const VirtualMachineStorage& machine) = 0;
        virtual void remove(const VirtualMachineRemoval& removal) = 0;
        // The person closed the sheet: the review is dropped.
        virtual void closePlan() = 0;
        // Calls `changed` after any value of the machine model changed.
        [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
    };

    virtual ~ContainerStoragePort() = default;

    // The page: what it presents, its controls, and what it sets going
    // while shown.
    virtual ContainerStoragePageInputs inputs(std::string home) const = 0;
    [[nodiscard]] virtual std::vector<Observation> observeChanges(std::function<void()> changed) const = 0;
    virtual ContainerPageEffect perform(const ContainerPageAction& action, ContainerStoragePageState& state,
                                        Workspace& workspace) = 0;
    virtual void perform(const ContainerAnalysisAction& action, bool on, ContainerAnalysisState& state) = 0;
    virtual void pageShown() = 0;
    virtual void pageHidden() = 0;
    // "Check again": the engine read then is the one of the tile `page`
    // shows at that point; none once `page` gives none (the page is gone).
    virtual void checkAgain(std::function<const ContainerStoragePageState*()> page) = 0;
    virtual void startOrbStack() = 0;
    virtual void clearReceipts() = 0;
    virtual std::shared_ptr<Machines> machines() = 0;

    // The container cleanup under review.
    virtual const std::optional<ContainerCleanupPlan>& cleanupPlan() const = 0;
    virtual bool startedOrbStack() const = 0;
    virtual bool working() const = 0;
    virtual void executeCleanup(const ContainerCleanupPlan& plan) = 0;
    virtual void closeCleanupPlan() = 0;
    // Calls `changed` after the plan, the work or OrbStack's start changed.
    [[nodiscard]] virtual std::vector<Observation> observeCleanupReview(std::function<void()> changed) const = 0;

    // The leftover disk under review.
    virtual const std::optional<LeftoverDiskRemoval>& leftoverPlan() const = 0;
    // Whether the model shows a status (a sheet's buttons wait for it).
    virtual bool showsStatus() const = 0;
    virtual void trashLeftover(const LeftoverDiskRemoval& plan) = 0;
    virtual void closeLeftoverPlan() = 0;
};

}  // namespace dravik
