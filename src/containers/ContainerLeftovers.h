#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerActivity.h"
#include "containers/ContainerEngineWatch.h"
#include "containers/ContainerModelSteps.h"
#include "containers/LeftoverDiskRemoval.h"
#include "core/Observable.h"
#include "diskmap/DiskMapMove.h"
#include "diskmap/TrashedItem.h"

namespace dravik {

class Clock;

// The disk images of engines whose app is gone: reviewing what one leftover
// engine left, moving it to the Trash, and the outcome shown after.
//
// Threads: main thread only; no method blocks. The review and the move are
// service calls on workers of the model's group, their results posted back
// through the main executor; a chain holds the whole model until its last
// step. The disk hooks are called on the main thread.
class ContainerLeftovers {
public:
    static constexpr double kLeftoverReviewAge = 900;  // seconds a leftover review stays valid

    // Set by the central model: told which files moved, what went to the
    // Trash, and before files move (the function returned is called once the
    // move is over). Any may be empty.
    struct DiskHooks {
        std::function<void(const std::vector<DiskMapMove>&)> onDiskChange;
        std::function<void(const std::vector<TrashedItem>&)> onTrashed;
        std::function<std::function<void()>(const std::vector<std::string>&)> onDiskChangeStarting;
    };

    ContainerLeftovers(const ContainerServiceSteps& calls, std::shared_ptr<Clock> clock, ContainerActivity& activity,
                       ContainerEngineWatch& engines);
    ContainerLeftovers(const ContainerLeftovers&) = delete;
    ContainerLeftovers& operator=(const ContainerLeftovers&) = delete;

    void connect(DiskHooks hooks) { m_hooks = std::move(hooks); }

    const Observable<std::optional<LeftoverDiskRemoval>>& leftoverPlan() const { return m_leftoverPlan; }
    const Observable<std::optional<std::string>>& leftoverOutcome() const { return m_leftoverOutcome; }
    void reviewLeftover(const ContainerEngine& engine);
    void trashLeftover(const LeftoverDiskRemoval& plan);
    // The leftover review closed without moving anything.
    void closeLeftoverPlan() { m_leftoverPlan.set(std::nullopt); }
    // The person has read the outcome of the last leftover removal.
    void dismissLeftoverOutcome() { m_leftoverOutcome.set(std::nullopt); }

private:
    void finishTrash(const LeftoverDiskRemoval& plan, const LeftoverDiskOutcome& outcome,
                     std::function<void()> changeOver);

    const ContainerServiceSteps& m_calls;
    std::shared_ptr<Clock> m_clock;
    ContainerActivity& m_activity;
    ContainerEngineWatch& m_engines;
    DiskHooks m_hooks;
    Observable<std::optional<LeftoverDiskRemoval>> m_leftoverPlan;
    Observable<std::optional<std::string>> m_leftoverOutcome;
};

}  // namespace dravik
