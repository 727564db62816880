#pragma once

// What the main window presents over its pages, from the model's state
// alone: the sheet in front (welcome, review, item inspector), the error
// alert, the notice toast and the overlay of a running cleanup; and what
// answering or dismissing one of them writes back. No Qt.

#include <optional>
#include <string>
#include <vector>

#include "core/CleanupPlan.h"
#include "core/ScanCandidate.h"
#include "model/CleanupActivity.h"

namespace dravik {

class TessikModel;

// The model values the window's presentations read.
struct RootInputs {
    bool showOnboarding = false;
    std::optional<CleanupPlan> reviewPlan;  // the plan the review sheet shows
    std::optional<Uuid> inspectedCandidateID;
    std::vector<ScanCandidate> displayCandidates;
    std::optional<std::string> errorMessage;
    bool offerNotificationSettings = false;
    std::optional<std::string> notice;
    CleanupActivity cleanupActivity = CleanupActivity::idle;

    static RootInputs read(const TessikModel& model);
};

enum class RootSheet { welcome, review, inspector };

enum class RootAlertAnswer { openNotificationSettings, ok };

struct RootAlertButton {
    std::string title;
    bool isCancel = false;
    RootAlertAnswer answer = RootAlertAnswer::ok;
    bool operator==(const RootAlertButton&) const = default;
};

struct RootAlert {
    static constexpr const char* kTitle = "Dravik couldn’t finish that";
    std::string title = kTitle;
    std::string message;
    std::vector<RootAlertButton> buttons;
    bool operator==(const RootAlert&) const = default;
};

struct RootPresentation {
    bool showsWelcome = false;
    std::optional<CleanupPlan> review;
    // The first displayed candidate with the inspected id; none when no
    // displayed candidate has it (the inspector closes).
    std::optional<ScanCandidate> inspected;
    // The sheets that are due, the one in front first.
    std::vector<RootSheet> dueSheets;
    std::optional<RootAlert> alert;
    std::optional<std::string> toast;
    bool showsActivityOverlay = false;
};

RootPresentation presentRoot(const RootInputs& inputs);

// Whether the activity covers the window (when the review sheet is not
// showing its plan).
bool activityCoversWindow(CleanupActivity activity);

// The share the activity card's bar shows: clamped into [0, 1]; none (the
// spinner) for no share or one that is not a number.
std::optional<double> shownFraction(std::optional<double> fraction);

// What the activity card's button does, decided when it is pressed.
enum class ActivityButtonAction { showTrashInFileManager, stopCleanup };
ActivityButtonAction activityButtonAction(CleanupActivity activity);

// The writes back to the model.
namespace RootActions {
// The review sheet went away, by any means.
void reviewDismissed(TessikModel& model);
void inspectorDismissed(TessikModel& model);
void alertAnswered(TessikModel& model, RootAlertAnswer answer);
}  // namespace RootActions

}  // namespace dravik
