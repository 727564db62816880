/*
 * Builds the container model and wires its parts to each other, then takes them down in a chosen
 * order. Construction goes through create, which makes the object, binds its hold and restores
 * past receipts before anyone else gets the pointer. The parts share the service calls, the
 * activity and the engine watch by reference, so the order in which they are made matters.
 */
#include "containers/ContainerStorageModel.h"

#include <utility>

#include "platform/AppRegistry.h"
#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace dravik {

std::shared_ptr<ContainerStorageModel> ContainerStorageModel::create(std::shared_ptr<ContainerStorageServicing> service,
                                                                     std::shared_ptr<UserDefaults> defaults,
                                                                     Environment environment) {
    std::shared_ptr<ContainerStorageModel> model(
        new ContainerStorageModel(std::move(service), std::move(defaults), std::move(environment)));
    // Can't happen in the constructor: no shared pointer owns the model until the line above is
    // done.
    model->m_hold.bind(model);
    model->m_pastCleanups->restore();
    return model;
}

ContainerStorageModel::ContainerStorageModel(std::shared_ptr<ContainerStorageServicing> service,
                                             std::shared_ptr<UserDefaults> defaults, Environment environment)
    : m_service(std::move(service)),
      m_executor(std::move(environment.executor)),
      m_calls(m_service, m_executor, m_tasks, m_hold),
      m_virtualMachines(environment.virtualMachines
                            ? std::move(environment.virtualMachines)
                            : VirtualMachineStorageModel::create({nullptr, defaults, m_executor, nullptr,
                                                                  environment.clock})) {
    // The executor has been moved out of `environment` by now, so the parts below take m_executor.
    const auto& clock = environment.clock;
    // Made before the other parts here because the analysis, the leftovers and the cleanup job
    // take references to it. The job comes last, as it also needs the analysis and the past
    // cleanups.
    m_engineWatch = std::make_unique<ContainerEngineWatch>(
        m_calls, m_executor, clock, environment.apps ? *environment.apps : AppRegistry::system(),
        environment.workspace ? *environment.workspace : Workspace::system(), *m_virtualMachines);
    m_analysis = std::make_unique<ContainerAnalysis>(m_calls, clock, m_activity, *m_engineWatch);
    m_pastCleanups = std::make_unique<PastContainerCleanups>(std::move(defaults), m_activity);
    m_leftovers = std::make_unique<ContainerLeftovers>(m_calls, clock, m_activity, *m_engineWatch);
    m_cleanupJob = std::make_unique<ContainerCleanupJob>(
        m_calls, m_executor, clock, std::move(environment.announcer),
        ContainerCleanupJob::Parts{m_activity, *m_engineWatch, *m_analysis, *m_pastCleanups, *m_virtualMachines});
}

ContainerStorageModel::~ContainerStorageModel() {
    m_engineWatch.reset();  // the watch's alarm and sleeps end first
    m_tasks.cancelAll();
}

}  // namespace dravik
