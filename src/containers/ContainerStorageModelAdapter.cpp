/*
 * Puts the container model behind the narrower set of calls that its pages use. Reads go straight
 * to the model part that owns the value, and actions are passed on to that part or to the free
 * perform functions, so the adapter keeps no page state of its own. The nested Machines does the
 * same for virtual machines. Observers are told only that something changed and read the new
 * values through the getters.
 */
#include "containers/ContainerStorageModelAdapter.h"

#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStoragePageReactions.h"
#include "containers/VirtualMachineStorageModel.h"
#include "core/ObserveEach.h"

namespace dravik {

ContainerStorageModelAdapter::Machines::Machines(std::shared_ptr<VirtualMachineStorageModel> model)
    : m_model(std::move(model)) {}

// Hands out a reference, so a caller that needs the plan after closePlan should take a copy first.
const std::optional<VirtualMachineRemoval>& ContainerStorageModelAdapter::Machines::plan() const {
    return m_model->plan().value();
}
void ContainerStorageModelAdapter::Machines::review(const VirtualMachineStorage& machine) { m_model->review(machine); }
void ContainerStorageModelAdapter::Machines::remove(const VirtualMachineRemoval& removal) { m_model->remove(removal); }
void ContainerStorageModelAdapter::Machines::closePlan() { m_model->setPlan(std::nullopt); }
// The update's value is dropped; the callback takes no argument and its owner reads plan() again.
Observation ContainerStorageModelAdapter::Machines::observeChanges(std::function<void()> changed) const {
    return m_model->updates().observe([changed = std::move(changed)](const auto&) { changed(); });
}

// The machines and the reactions are both made from m_model, so it has to be initialised before
// them. shared_from_this gives Machines its own share in the virtual-machine model, which
// therefore stays alive as long as Machines does.
ContainerStorageModelAdapter::ContainerStorageModelAdapter(std::shared_ptr<ContainerStorageModel> model)
    : m_model(std::move(model)),
      m_machines(std::make_shared<Machines>(m_model->virtualMachines().shared_from_this())),
      m_reactions(std::make_unique<ContainerStoragePageReactions>(m_model)) {}

// Defined here because destroying the reactions needs their complete type, which this file
// includes.
ContainerStorageModelAdapter::~ContainerStorageModelAdapter() = default;

ContainerStoragePageInputs ContainerStorageModelAdapter::inputs(std::string home) const {
    return ContainerStoragePageInputs::read(*m_model, std::move(home));
}
std::vector<Observation> ContainerStorageModelAdapter::observeChanges(std::function<void()> changed) const {
    return observeContainerPage(*m_model, changed);
}
// The dravik:: prefix is needed: inside the class, a plain perform would find the member overloads
// and hide the free function.
ContainerPageEffect ContainerStorageModelAdapter::perform(const ContainerPageAction& action,
                                                          ContainerStoragePageState& state, Workspace& workspace) {
    return dravik::perform(action, *m_model, state, workspace);
}
void ContainerStorageModelAdapter::perform(const ContainerAnalysisAction& action, bool on,
                                           ContainerAnalysisState& state) {
    dravik::perform(action, on, *m_model, state);
}
void ContainerStorageModelAdapter::pageShown() { m_reactions->shown(); }
void ContainerStorageModelAdapter::pageHidden() { m_reactions->hidden(); }
// Takes a function instead of the state itself, so the reactions can ask for the page's state at
// the moment they need it.
void ContainerStorageModelAdapter::checkAgain(std::function<const ContainerStoragePageState*()> page) {
    m_reactions->checkAgain(std::move(page));
}
void ContainerStorageModelAdapter::startOrbStack() { m_model->analysis().startOrbStack(); }
void ContainerStorageModelAdapter::clearReceipts() { m_model->pastCleanups().clearReceipts(); }

const std::optional<ContainerCleanupPlan>& ContainerStorageModelAdapter::cleanupPlan() const {
    return m_model->activity().plan().value();
}
bool ContainerStorageModelAdapter::startedOrbStack() const { return m_model->analysis().startedOrbStack().value(); }
// Any kind of work under way counts, not just a cleanup.
bool ContainerStorageModelAdapter::working() const { return m_model->activity().work()->has_value(); }
void ContainerStorageModelAdapter::executeCleanup(const ContainerCleanupPlan& plan) {
    m_model->cleanupJob().execute(plan);
}
void ContainerStorageModelAdapter::closeCleanupPlan() { m_model->activity().closePlan(); }
// One callback covers the three values that cleanupPlan, working and startedOrbStack return. A
// getter added for the review needs its source added here too, or its changes go unnoticed.
std::vector<Observation> ContainerStorageModelAdapter::observeCleanupReview(std::function<void()> changed) const {
    std::vector<Observation> observations;
    observations.push_back(observeEach(std::move(changed), m_model->activity().plan(), m_model->activity().work(),
                                       m_model->analysis().startedOrbStack()));
    return observations;
}

const std::optional<LeftoverDiskRemoval>& ContainerStorageModelAdapter::leftoverPlan() const {
    return m_model->leftovers().leftoverPlan().value();
}
// Tells only whether a status is present, not what it says.
bool ContainerStorageModelAdapter::showsStatus() const { return m_model->activity().status().value().has_value(); }
void ContainerStorageModelAdapter::trashLeftover(const LeftoverDiskRemoval& plan) {
    m_model->leftovers().trashLeftover(plan);
}
void ContainerStorageModelAdapter::closeLeftoverPlan() { m_model->leftovers().closeLeftoverPlan(); }

}  // namespace dravik
