/*
 * Hands the model to the delegate, the agent bridge, the notification clicks and the monitors in
 * one fixed pass, menuAppeared(). windowAppeared() runs that pass first and then queues one more
 * step.
 */
#include "app/ProcessServices.h"

#include <stdexcept>

#include "model/TessikModel.h"

namespace dravik {

ProcessServices::ProcessServices(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    if (!m_deps.delegate || !m_deps.clicks || !m_deps.mainExecutor || !m_deps.agentBridge || !m_deps.driveHealth ||
        !m_deps.storyMaps || !m_deps.clickTarget || !m_deps.terminate)
        throw std::invalid_argument("ProcessServices: a dependency is missing");
}

void ProcessServices::menuAppeared(const std::shared_ptr<TessikModel>& model) {
    DravikAppDelegate& delegate = *m_deps.delegate;
    delegate.setModel(model);
    // The flag is set first, since terminate() may carry the quit through before it returns.
    model->workspaceActions().setRelaunchApp([&delegate, terminate = m_deps.terminate] {
        delegate.setRelaunchAfterQuit(true);
        terminate();
    });
    m_deps.agentBridge->attach(model);
    // An expired weak pointer locks to null and so differs from a live model: a new target is
    // built then, and kept while the model stays the same.
    if (m_clickTargetModel.lock() != model) {
        m_clickTarget = m_deps.clickTarget(model);
        m_clickTargetModel = model;
    }
    m_deps.clicks->setTarget(m_clickTarget);
    m_deps.driveHealth->start();
    m_deps.storyMaps->startIdleStoryMaps(model);
}

void ProcessServices::willTerminate() { m_deps.agentBridge->applicationWillTerminate(); }

void ProcessServices::windowAppeared(const std::shared_ptr<TessikModel>& model) {
    menuAppeared(model);
    m_deps.mainExecutor->post([alive = std::weak_ptr<bool>(m_alive), delegate = m_deps.delegate] {
        if (!alive.expired()) delegate->windowAppeared();
    });
}

}  // namespace dravik
