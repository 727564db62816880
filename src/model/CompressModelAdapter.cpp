/*
 * Answers the Compress page's questions from the central model at the moment of each call and
 * hands the page's two actions on to it. Nothing is cached here, so a caller that wants current
 * values asks again after observeChanges has reported a change. The time comes from the clock
 * given at construction, not from the model.
 */
#include "model/CompressModelAdapter.h"

#include "core/ObserveEach.h"
#include "model/TessikModel.h"
#include "platform/Clock.h"

namespace dravik {

CompressModelAdapter::CompressModelAdapter(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock)
    : m_model(std::move(model)), m_clock(std::move(clock)) {}

bool CompressModelAdapter::startupVolumeSelected() const { return m_model->volume().selectedVolume().value().isStartup; }
bool CompressModelAdapter::canChangeVolume() const { return m_model->volume().canChangeVolume(); }
std::vector<std::string> CompressModelAdapter::excludedPaths() const { return m_model->settings().preferences().excludedPaths; }
std::string CompressModelAdapter::homeFolder() const { return m_model->startupHomeURL(); }
Date CompressModelAdapter::now() const { return m_clock->now(); }
void CompressModelAdapter::selectStartupVolume() { m_model->volume().selectStartupVolume(); }
void CompressModelAdapter::openFullDiskAccessSettings() { m_model->workspaceActions().openFullDiskAccessSettings(); }

Observation CompressModelAdapter::observeChanges(std::function<void()> changed) const {
    // The selected volume, and what decides whether it may change now; the
    // settings and the busy child models come with `changes`.
    const TessikModel& m = *m_model;
    // `changed` receives no value, so the page reads again through the methods above. now() has no
    // source in this list: time passing reports nothing by itself.
    return observeEach(std::move(changed), m.settings().changes(), m.volume().selectedVolume(), m.activity().isScanning(), m.activity().cleanupActivity(),
                       m.activity().maintainIsWorking(), m.review().activePlan());
}

}  // namespace dravik
