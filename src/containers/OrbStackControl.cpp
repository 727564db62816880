// Starting and stopping OrbStack for an analysis.
#include <exception>

#include "containers/OrbStackControl.h"

#include "containers/ContainerEngineAccess.h"
#include "containers/ContainerEngineDiscovery.h"
#include "containers/ContainerServiceSetup.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

constexpr double kStatusTimeout = 10;
constexpr double kContextTimeout = 10;
constexpr double kStartTimeout = 60;
constexpr double kStopTimeout = 90;

const ContainerEngine& orbStackEngine() { return ContainerEngine::allCases()[0]; }

}  // namespace

void OrbStackControl::startOrbStack(std::stop_token stop) {
    if (m_state.cleaning()) throw ContainerStorageError(kWaitBeforeStart);
    const auto tool = m_discovery.orbctl();
    if (!tool) throw ContainerStorageError(kNoOrbctlToStart);

    const ContainerCommandResult status = m_env.runner->run(*tool, {"status"}, kStatusTimeout, stop);
    const std::string state = trimmedWhitespaceAndNewlines(status.output);
    if (state == "Running") return;
    if (state != "Stopped") throw ContainerStorageError(kOrbStackChangingState);

    const ContainerCommandResult shown =
        m_env.runner->run(m_env.tools.dockerPath, {"context", "show"}, kContextTimeout, stop);
    const std::string saved = trimmedWhitespaceAndNewlines(shown.output);
    if (shown.status != 0 || saved.empty()) throw ContainerStorageError(kSelectionNotSaved);

    m_state.setOwnsOrbStackStart(true);
    try {
        m_env.runner->run(*tool, {"start"}, kStartTimeout, stop);
    } catch (const std::exception&) {
        // How the start went is judged by the engine's answer below.
    }
    std::exception_ptr engineError;
    try {
        m_access.api<EngineInfo>(orbStackEngine(), "/info", stop);
    } catch (const std::exception&) {
        engineError = std::current_exception();  // thrown once the context is back
    }
    // The person's docker selection goes back even when the caller stopped:
    // OrbStack's start may have switched it. Its own time-out bounds it.
    const ContainerCommandResult restored =
        m_env.runner->run(m_env.tools.dockerPath, {"context", "use", saved}, kContextTimeout, std::stop_token{});
    if (restored.status != 0) {
        throw ContainerStorageError("OrbStack started, but the previous Docker selection could not be restored: " +
                                    saved + ".");
    }
    if (engineError) std::rethrow_exception(engineError);
}

void OrbStackControl::stopOrbStack(std::stop_token stop) {
    if (!m_state.ownsOrbStackStart()) return;  // never stop an OrbStack the person started
    const auto tool = m_discovery.orbctl();
    if (!tool) throw ContainerStorageError(kNoOrbctlToStop);
    const ContainerCommandResult result = m_env.runner->run(*tool, {"stop"}, kStopTimeout, std::move(stop));
    if (result.status != 0) throw ContainerStorageError(kOrbStackNotStopped);
    m_state.setOwnsOrbStackStart(false);
}

bool OrbStackControl::ownsOrbStackStart() const { return m_state.ownsOrbStackStart(); }

}  // namespace dravik
