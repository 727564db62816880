/*
 * Forwards the window's calls to the one shared model and keeps no state of its own beyond the
 * pointer to it. Observables and actions are reached through the model's areas, such as
 * navigation, activity and volume. The values a view presents are gathered by the read functions
 * of the inputs types, and some actions go through free functions or RootActions that take the
 * whole model.
 */
#include "app/TessikShellPorts.h"

#include <stdexcept>

#include "model/TessikModel.h"

namespace dravik {

// The parameter is empty once it has been moved from, so the member is the one tested. A null
// model throws here, which lets the other methods dereference it without a check.
TessikShellPorts::TessikShellPorts(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    if (!m_model) throw std::invalid_argument("the window's ports need the model");
}

std::shared_ptr<SpeedTestModel> TessikShellPorts::speedTestModel() const { return m_model->speedTestModel(); }

std::string TessikShellPorts::selectedVolumeName() const { return m_model->volume().selectedVolume()->name; }
void TessikShellPorts::completeOnboardingWithoutScan() { m_model->workspaceActions().completeOnboardingWithoutScan(); }
void TessikShellPorts::completeOnboardingAndScan() { m_model->workspaceActions().completeOnboardingAndScan(); }

VolumePickerInputs TessikShellPorts::volumePickerInputs() const { return VolumePickerInputs::read(*m_model); }
void TessikShellPorts::refreshVolumes() { m_model->volume().refreshVolumes(); }
void TessikShellPorts::selectVolume(const std::string& volumeID) { m_model->volume().selectVolume(volumeID); }

const Observable<AppSection>& TessikShellPorts::section() const { return m_model->navigation().section(); }
SidebarValues TessikShellPorts::sidebarValues() const { return SidebarValues::read(*m_model); }
// The qualified name is needed: inside the class this member hides the free function of the same
// name, and the call with the model as first argument would not compile.
void TessikShellPorts::chooseSection(AppSection section) { dravik::chooseSection(*m_model, section); }

const Observable<bool>& TessikShellPorts::showOnboarding() const { return m_model->navigation().showOnboarding(); }
const Observable<CleanupActivity>& TessikShellPorts::cleanupActivity() const {
    return m_model->activity().cleanupActivity();
}
const Observable<bool>& TessikShellPorts::maintainIsWorking() const { return m_model->activity().maintainIsWorking(); }

InspectorInputs TessikShellPorts::inspectorInputs(const ScanCandidate& candidate, Date now) const {
    return InspectorInputs::read(*m_model, candidate, now);
}
// The free function's result is passed on unchanged; CandidateInspector closes itself when it is
// true.
bool TessikShellPorts::performInspectorAction(InspectorAction action, const ScanCandidate& candidate) {
    return dravik::performInspectorAction(action, candidate, *m_model);
}

const Observable<std::optional<std::string>>& TessikShellPorts::notice() const { return m_model->navigation().notice(); }
void TessikShellPorts::clearNotice() { m_model->navigation().noticeShown(); }
const Observable<std::optional<CleanupProgressState>>& TessikShellPorts::cleanupProgress() const {
    return m_model->activity().cleanupProgress();
}
RootInputs TessikShellPorts::rootInputs() const { return RootInputs::read(*m_model); }

void TessikShellPorts::rememberSection(AppSection section) {
    // Returning to the section already remembered makes no edit to the preferences.
    if (m_model->settings().preferences().lastSection == section) return;
    // The section is captured by value, so the edit does not depend on this call's parameter still
    // existing.
    m_model->settings().editPreferences([section](AppPreferences& p) { p.lastSection = section; });
}

void TessikShellPorts::refreshMaintainNotificationAuthorization() {
    m_model->maintain().refreshMaintainNotificationAuthorization();
}
void TessikShellPorts::reviewDismissed() { RootActions::reviewDismissed(*m_model); }
void TessikShellPorts::inspectorDismissed() { RootActions::inspectorDismissed(*m_model); }
void TessikShellPorts::alertAnswered(RootAlertAnswer answer) { RootActions::alertAnswered(*m_model, answer); }
void TessikShellPorts::showTrashInFileManager() { m_model->workspaceActions().showTrashInFileManager(); }
void TessikShellPorts::cancelCleanup() { m_model->cleanup().cancelCleanup(); }

Observation TessikShellPorts::observeChanges(std::function<void()> changed) const {
    return m_model->observeChanges(std::move(changed));
}

}  // namespace dravik
