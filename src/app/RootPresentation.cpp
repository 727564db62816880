/*
 * Turns the model's state into what the window shows. RootInputs::read() copies the needed values
 * out of the model, and presentRoot() works on that copy alone, so equal inputs give equal
 * presentations. Sheets, alert, toast and overlay are worked out separately, and several can be
 * due at once. RootActions writes to the model only; a presentation already made does not change
 * with it.
 */
#include "app/RootPresentation.h"

#include <algorithm>
#include <cmath>

#include "model/TessikModel.h"

namespace dravik {

RootInputs RootInputs::read(const TessikModel& model) {
    RootInputs in;
    in.showOnboarding = model.navigation().showOnboarding().value();
    in.reviewPlan = model.review().presentedCleanupSheetPlan();
    in.inspectedCandidateID = model.selection().inspectedCandidateID().value();
    // The candidates are fetched only for an inspected id; without one the list stays empty and
    // presentRoot() does not search it.
    if (in.inspectedCandidateID) in.displayCandidates = model.selection().displayCandidates();
    in.errorMessage = model.navigation().errorMessage().value();
    in.offerNotificationSettings = model.workspaceActions().shouldOfferNotificationSettingsForError();
    in.notice = model.navigation().notice().value();
    in.cleanupActivity = model.activity().cleanupActivity().value();
    return in;
}

bool activityCoversWindow(CleanupActivity activity) {
    switch (activity) {
        case CleanupActivity::executing:
        case CleanupActivity::restoring:
        case CleanupActivity::purging:
        case CleanupActivity::emptyingTrash: return true;
        case CleanupActivity::idle:
        case CleanupActivity::preparing: return false;
    }
    // Reached only by a value outside the enumerators; such an activity does not cover the window.
    return false;
}

ActivityButtonAction activityButtonAction(CleanupActivity activity) {
    return activity == CleanupActivity::emptyingTrash ? ActivityButtonAction::showTrashInFileManager
                                                      : ActivityButtonAction::stopCleanup;
}

std::optional<double> shownFraction(std::optional<double> fraction) {
    // NaN compares false with both bounds, so it has to go before the clamp. Of the rest, 1.3
    // becomes 1.0 and -0.2 becomes 0.0.
    if (!fraction || std::isnan(*fraction)) return std::nullopt;
    return std::clamp(*fraction, 0.0, 1.0);
}

RootPresentation presentRoot(const RootInputs& in) {
    RootPresentation p;
    p.showsWelcome = in.showOnboarding;
    p.review = in.reviewPlan;
    if (in.inspectedCandidateID) {
        const auto it = std::find_if(in.displayCandidates.begin(), in.displayCandidates.end(),
                                     [&](const ScanCandidate& c) { return c.id == *in.inspectedCandidateID; });
        if (it != in.displayCandidates.end()) p.inspected = *it;
    }
    // The order of these pushes is the order of the sheets: with all three due, welcome is in
    // front and the inspector last.
    if (p.showsWelcome) p.dueSheets.push_back(RootSheet::welcome);
    if (p.review) p.dueSheets.push_back(RootSheet::review);
    if (p.inspected) p.dueSheets.push_back(RootSheet::inspector);

    if (in.errorMessage) {
        RootAlert alert;
        alert.message = in.errorMessage->empty() ? "Please try again." : *in.errorMessage;
        if (in.offerNotificationSettings)
            alert.buttons.push_back({"Open Notification Settings", false, RootAlertAnswer::openNotificationSettings});
        alert.buttons.push_back({"OK", true, RootAlertAnswer::ok});
        p.alert = std::move(alert);
    }
    p.toast = in.notice;
    // While a plan is set, executing gives no overlay; without a plan executing gives one and
    // preparing does not.
    p.showsActivityOverlay = !in.reviewPlan && activityCoversWindow(in.cleanupActivity);
    return p;
}

namespace RootActions {

void reviewDismissed(TessikModel& model) { model.review().closeCleanupSheet(); }

void inspectorDismissed(TessikModel& model) { model.selection().setInspectedCandidateID(std::nullopt); }

void alertAnswered(TessikModel& model, RootAlertAnswer answer) {
    // Cleared for both answers and before the settings open, so an error set while opening them is
    // not wiped here.
    model.navigation().clearErrorMessage();
    if (answer == RootAlertAnswer::openNotificationSettings) model.workspaceActions().openNotificationSettings();
}

}  // namespace RootActions

}  // namespace dravik
