/*
 * Reads the container storage model for the Overview and starts the measuring its figure depends
 * on. The readings are taken from the model's parts at each call and not stored, so observeChanges
 * is the cue to read them again. refreshDiskSizes also starts the virtual machines' analysis when
 * it is needed, and that result arrives through observeChanges.
 */
#include "model/ContainerStorageDisks.h"

#include <vector>

#include "containers/ContainerStorageModel.h"
#include "core/ObserveEach.h"

namespace dravik {

std::vector<ContainerEngine> ContainerStorageDisks::engines() const { return m_model->engineWatch().engines().value(); }

ContainerEngine ContainerStorageDisks::engine() const { return m_model->engineWatch().engine().value(); }

ContainerStorageFigure ContainerStorageDisks::storage() const { return ContainerStorageFigure::of(*m_model); }

std::optional<std::string> ContainerStorageDisks::status() const { return m_model->activity().status().value(); }

bool ContainerStorageDisks::select(const ContainerEngine& engine) { return m_model->analysis().select(engine); }

void ContainerStorageDisks::refreshDiskSizes(std::stop_token stop, std::function<void()> done) {
    // The Containers & VMs page's rule: machines are analysed when nothing
    // has yet, so the Overview counts them without that page being opened.
    VirtualMachineStorageModel& machines = m_model->virtualMachines();
    // Both tests are needed: during a first analysis there is no scan yet, and `working` alone
    // keeps a second call from starting another.
    if (!machines.scan().value() && !machines.working().value()) machines.analyze();
    // `done` reports only the engines' sizes and does not wait for the machines' analysis. After a
    // stop request it is not called at all, so a caller must not count on it for its own tidying
    // up.
    m_model->engineWatch().refreshDiskSizes([stop = std::move(stop), done = std::move(done)] {
        if (!stop.stop_requested() && done) done();
    });
}

Observation ContainerStorageDisks::observeChanges(std::function<void()> changed) const {
    const ContainerEngineWatch& engines = m_model->engineWatch();
    return observeEach(std::move(changed), engines.engines(), engines.engine(), engines.diskLocations(),
                       engines.availability(), m_model->activity().status(), m_model->virtualMachines().updates());
}

}  // namespace dravik
