/*
 * Puts six small ports behind one object, so that each view can hold just its own interface while
 * their reads and writes land on the same model. Functions that two ports declare alike are
 * overridden once here and serve both.
 */
#pragma once

#include <memory>

#include "app/ShellPorts.h"

namespace dravik {

// Declarations are enough, since the header only names these types in shared pointers; users of
// the adapter need not include the model.
class SpeedTestModel;
class TessikModel;

// The main window's ports over the central model, which it keeps alive:
// the window's views only ever show while the window owns the model.
class ShellModelAdapter final : public WelcomePort,
                               public VolumePickerPort,
                               public SidebarPort,
                               public UpdateNoticePort,
                               public InspectorPort,
                               public RootPort {
public:
    // Throws std::invalid_argument when `model` is null.
    explicit ShellModelAdapter(std::shared_ptr<TessikModel> model);

    // The model's one speed-test model, shared with the Speed Test page.
    std::shared_ptr<SpeedTestModel> speedTestModel() const;

    std::string selectedVolumeName() const override;
    void completeOnboardingWithoutScan() override;
    void completeOnboardingAndScan() override;

    VolumePickerInputs volumePickerInputs() const override;
    // Declared by both VolumePickerPort and RootPort.
    void refreshVolumes() override;
    void selectVolume(const std::string& volumeID) override;

    // One override for both SidebarPort and RootPort, so the sidebar and the pages follow the same
    // observable.
    const Observable<AppSection>& section() const override;
    SidebarValues sidebarValues() const override;
    void chooseSection(AppSection section) override;

    const Observable<bool>& showOnboarding() const override;
    // Shared in the same way by UpdateNoticePort and RootPort.
    const Observable<CleanupActivity>& cleanupActivity() const override;
    const Observable<bool>& maintainIsWorking() const override;

    InspectorInputs inspectorInputs(const ScanCandidate& candidate, Date now) const override;
    bool performInspectorAction(InspectorAction action, const ScanCandidate& candidate) override;

    const Observable<std::optional<std::string>>& notice() const override;
    void clearNotice() override;
    const Observable<std::optional<CleanupProgressState>>& cleanupProgress() const override;
    RootInputs rootInputs() const override;
    void rememberSection(AppSection section) override;
    void refreshMaintainNotificationAuthorization() override;
    void reviewDismissed() override;
    void inspectorDismissed() override;
    void alertAnswered(RootAlertAnswer answer) override;
    void showTrashInFileManager() override;
    void cancelCleanup() override;
    Observation observeChanges(std::function<void()> changed) const override;

private:
    // Set by the constructor and never null after it; the observables handed out are reached
    // through it.
    std::shared_ptr<TessikModel> m_model;
};

}  // namespace dravik
