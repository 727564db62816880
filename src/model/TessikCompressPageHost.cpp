/*
 * Gives the compress page the few model values and actions it needs, each forwarded to the child
 * model that owns it, with the time taken from a separate clock. The page reads through the
 * getters and learns through observeChanges when to read again.
 */
#include "model/TessikCompressPageHost.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"
#include "platform/Clock.h"

namespace dravik {

// Shares ownership of both, so the model and the clock stay alive as long as this host does.
// Neither may be null, since the methods use them unchecked.
TessikCompressPageHost::TessikCompressPageHost(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

bool TessikCompressPageHost::startupVolumeSelected() const { return m_model->volume().selectedVolume().value().isStartup; }
bool TessikCompressPageHost::canChangeVolume() const { return m_model->volume().canChangeVolume(); }
std::vector<std::string> TessikCompressPageHost::excludedPaths() const { return m_model->settings().preferences().excludedPaths; }
std::string TessikCompressPageHost::homeFolder() const { return m_model->startupHomeURL(); }
Date TessikCompressPageHost::now() const { return m_clock->now(); }
void TessikCompressPageHost::selectStartupVolume() { m_model->volume().selectStartupVolume(); }
void TessikCompressPageHost::openFullDiskAccessSettings() { m_model->workspaceActions().openFullDiskAccessSettings(); }

Observation TessikCompressPageHost::observeChanges(std::function<void()> changed) const {
    // The selected volume, and what decides whether it may change now; the
    // settings and the busy child models come with `changes`.
    const TessikModel& m = *m_model;
    // Settings changes cover excludedPaths and the selected volume covers startupVolumeSelected.
    // The clock is not a source, so the passing of time alone does not call `changed`.
    return observeEach(std::move(changed), m.settings().changes(), m.volume().selectedVolume(), m.activity().isScanning(), m.activity().cleanupActivity(),
                       m.activity().maintainIsWorking(), m.review().activePlan());
}

}  // namespace dravik
