#pragma once

// What the main window's own views read of the central model and ask of it,
// one small port per view. ShellModelAdapter is the application's, over the
// central model; a view holds only its port.
//
// Threads: main thread only, like the model behind them. The observables a
// port hands out live as long as the port.

#include <functional>
#include <optional>
#include <string>

#include "app/InspectorPresentation.h"
#include "app/RootPresentation.h"
#include "app/SidebarPresentation.h"
#include "app/VolumePickerPresentation.h"
#include "core/AppSection.h"
#include "core/CleanupRecord.h"
#include "core/Observable.h"
#include "model/CleanupActivity.h"

namespace dravik {

// The welcome sheet: the selected volume it offers to scan, and its two ends.
class WelcomePort {
public:
    virtual ~WelcomePort() = default;
    virtual std::string selectedVolumeName() const = 0;
    virtual void completeOnboardingWithoutScan() = 0;
    virtual void completeOnboardingAndScan() = 0;
};

// The volume picker at the top of the sidebar.
class VolumePickerPort {
public:
    virtual ~VolumePickerPort() = default;
    virtual VolumePickerInputs volumePickerInputs() const = 0;
    virtual void refreshVolumes() = 0;
    virtual void selectVolume(const std::string& volumeID) = 0;
};

// The sidebar's destinations and their detail lines.
class SidebarPort {
public:
    virtual ~SidebarPort() = default;
    virtual const Observable<AppSection>& section() const = 0;
    virtual SidebarValues sidebarValues() const = 0;
    virtual void chooseSection(AppSection section) = 0;
};

// What keeps the update notice away on the model's side.
class UpdateNoticePort {
public:
    virtual ~UpdateNoticePort() = default;
    virtual const Observable<bool>& showOnboarding() const = 0;
    virtual const Observable<CleanupActivity>& cleanupActivity() const = 0;
    virtual const Observable<bool>& maintainIsWorking() const = 0;
};

// The item inspector of one candidate.
class InspectorPort {
public:
    virtual ~InspectorPort() = default;
    virtual InspectorInputs inspectorInputs(const ScanCandidate& candidate, Date now) const = 0;
    // Runs a button's action; true when the sheet closes after it.
    virtual bool performInspectorAction(InspectorAction action, const ScanCandidate& candidate) = 0;
};

// The window's content around the pages: what it presents over them and
// the writes back when they are answered or dismissed.
class RootPort {
public:
    virtual ~RootPort() = default;
    virtual const Observable<AppSection>& section() const = 0;
    virtual const Observable<std::optional<std::string>>& notice() const = 0;
    // The notice has been shown its time (or the window closed): it goes,
    // and a notice that waited behind it shows.
    virtual void clearNotice() = 0;
    virtual const Observable<CleanupActivity>& cleanupActivity() const = 0;
    virtual const Observable<std::optional<CleanupProgressState>>& cleanupProgress() const = 0;
    virtual RootInputs rootInputs() const = 0;

    // Stores the page the window reopens on; the same page again writes nothing.
    virtual void rememberSection(AppSection section) = 0;
    virtual void refreshVolumes() = 0;
    virtual void refreshMaintainNotificationAuthorization() = 0;
    virtual void reviewDismissed() = 0;
    virtual void inspectorDismissed() = 0;
    virtual void alertAnswered(RootAlertAnswer answer) = 0;
    virtual void showTrashInFileManager() = 0;
    virtual void cancelCleanup() = 0;

    // Calls `changed` after any value the model publishes changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
