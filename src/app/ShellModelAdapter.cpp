/*
 * Answers the window's ports by passing each call on to the part of the model that owns the
 * matter. Plain values are read afresh on each call, observables are handed out by reference, and
 * user actions go straight through. The adapter caches nothing, so there is no second copy of the
 * state to keep in step. Only rememberSection() decides something itself.
 */
#include "app/ShellModelAdapter.h"

#include <stdexcept>

#include "model/TessikModel.h"

namespace dravik {

ShellModelAdapter::ShellModelAdapter(std::shared_ptr<TessikModel> model) : m_model(std::move(model)) {
    // Tests the member, since the parameter has been moved from. The other methods use the pointer
    // without a check and rely on this one.
    if (!m_model) throw std::invalid_argument("the window's ports need the model");
}

std::shared_ptr<SpeedTestModel> ShellModelAdapter::speedTestModel() const { return m_model->speedTestModel(); }

std::string ShellModelAdapter::selectedVolumeName() const { return m_model->volume().selectedVolume()->name; }
void ShellModelAdapter::completeOnboardingWithoutScan() { m_model->workspaceActions().completeOnboardingWithoutScan(); }
void ShellModelAdapter::completeOnboardingAndScan() { m_model->workspaceActions().completeOnboardingAndScan(); }

// A snapshot: later changes in the model do not reach a value already returned, so a view has to
// ask again.
VolumePickerInputs ShellModelAdapter::volumePickerInputs() const { return VolumePickerInputs::read(*m_model); }
void ShellModelAdapter::refreshVolumes() { m_model->volume().refreshVolumes(); }
void ShellModelAdapter::selectVolume(const std::string& volumeID) { m_model->volume().selectVolume(volumeID); }

const Observable<AppSection>& ShellModelAdapter::section() const { return m_model->navigation().section(); }
SidebarValues ShellModelAdapter::sidebarValues() const { return SidebarValues::read(*m_model); }
// The namespace is spelled out because the member of the same name hides the free function;
// without it the call would look up this method.
void ShellModelAdapter::chooseSection(AppSection section) { dravik::chooseSection(*m_model, section); }

const Observable<bool>& ShellModelAdapter::showOnboarding() const { return m_model->navigation().showOnboarding(); }
const Observable<CleanupActivity>& ShellModelAdapter::cleanupActivity() const {
    return m_model->activity().cleanupActivity();
}
const Observable<bool>& ShellModelAdapter::maintainIsWorking() const { return m_model->activity().maintainIsWorking(); }

InspectorInputs ShellModelAdapter::inspectorInputs(const ScanCandidate& candidate, Date now) const {
    return InspectorInputs::read(*m_model, candidate, now);
}
// Qualified for the same reason as chooseSection(). The result tells the caller whether to close
// the sheet.
bool ShellModelAdapter::performInspectorAction(InspectorAction action, const ScanCandidate& candidate) {
    return dravik::performInspectorAction(action, candidate, *m_model);
}

const Observable<std::optional<std::string>>& ShellModelAdapter::notice() const { return m_model->navigation().notice(); }
// Reports the notice as shown instead of emptying it here, which leaves the choice of what follows
// to navigation().
void ShellModelAdapter::clearNotice() { m_model->navigation().noticeShown(); }
const Observable<std::optional<CleanupProgressState>>& ShellModelAdapter::cleanupProgress() const {
    return m_model->activity().cleanupProgress();
}
RootInputs ShellModelAdapter::rootInputs() const { return RootInputs::read(*m_model); }

void ShellModelAdapter::rememberSection(AppSection section) {
    // Compared with the stored preference: choosing the stored page again returns before
    // editPreferences(), while another page goes through it once.
    if (m_model->settings().preferences().lastSection == section) return;
    m_model->settings().editPreferences([section](AppPreferences& p) { p.lastSection = section; });
}

void ShellModelAdapter::refreshMaintainNotificationAuthorization() {
    m_model->maintain().refreshMaintainNotificationAuthorization();
}
// These three share their writes with RootActions, so the rules for dismissing and answering stay
// in one place.
void ShellModelAdapter::reviewDismissed() { RootActions::reviewDismissed(*m_model); }
void ShellModelAdapter::inspectorDismissed() { RootActions::inspectorDismissed(*m_model); }
void ShellModelAdapter::alertAnswered(RootAlertAnswer answer) { RootActions::alertAnswered(*m_model, answer); }
void ShellModelAdapter::showTrashInFileManager() { m_model->workspaceActions().showTrashInFileManager(); }
void ShellModelAdapter::cancelCleanup() { m_model->cleanup().cancelCleanup(); }

// The adapter keeps no hold on the Observation; the caller owns it and decides how long it lives.
Observation ShellModelAdapter::observeChanges(std::function<void()> changed) const {
    return m_model->observeChanges(std::move(changed));
}

}  // namespace dravik
