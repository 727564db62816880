#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerEngine.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStoragePagePresentation.h"
#include "core/Observable.h"
#include "platform/BackgroundSteps.h"

namespace dravik {

// What the Containers & VMs page sets going on its own: when it is shown it
// has the engines' disks measured, the machines scanned when there is no
// scan yet, the largest tile's engine selected when the selected engine has
// no tile, and the selected engine analysed when the model allows; while
// it is shown it asks for an analysis again whenever the selected engine or
// the engines' availability change, or the model's work ends (never for
// the values present when it appeared). Hiding the page drops what its
// showing started and has not run yet.
//
// Threads: main thread only, like the model, which it keeps.
class ContainerStoragePageReactions {
public:
    explicit ContainerStoragePageReactions(std::shared_ptr<ContainerStorageModel> model);
    ContainerStoragePageReactions(const ContainerStoragePageReactions&) = delete;
    ContainerStoragePageReactions& operator=(const ContainerStoragePageReactions&) = delete;

    void shown();
    void hidden();
    bool isShown() const { return m_shown; }
    // The header's button: scans the machines and measures the disks again,
    // then reads the engine when, at that point, `shownEngine` gives the
    // selected engine and it runs.
    void checkAgain(std::function<std::optional<ContainerEngine>()> shownEngine);
    // The same for the page: the shown engine is the engine of the tile
    // `page` shows then; none once `page` gives none (the page is gone).
    void checkAgain(std::function<const ContainerStoragePageState*()> page);

private:
    // Selects the engine of the tile the page shows first when the model's
    // own engine has no tile.
    void adoptShownEngine();

    std::shared_ptr<ContainerStorageModel> m_model;
    bool m_shown = false;
    // Moves on when the page hides: what its showing started is dropped.
    Generation m_generation;
    std::vector<Observation> m_observations;
    ContainerEngine m_engine;
    std::map<std::string, ContainerEngineAvailability> m_availability;
    std::optional<ContainerStorageModel::Work> m_work;
    BackgroundSteps m_steps;
};

}  // namespace dravik
