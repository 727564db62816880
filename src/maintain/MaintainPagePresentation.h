#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/MaintainModePreferences.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "maintain/MaintainJourney.h"
#include "maintain/MaintainPort.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik {

// Everything the Maintain page reads, copied from the model at one draw
// (the snapshot is referenced: it is the model's and large).
struct MaintainPageInputs {
    MaintainPageVolume volume;
    MaintainModePreferences maintain;
    std::set<std::string> keptPaths;
    bool isScanning = false;
    MaintainPageActivity activity = MaintainPageActivity::idle;
    bool hasActivePlan = false;
    const ScanSnapshot* snapshot = nullptr;  // none: nothing scanned
    std::optional<ScanProgressState> scanProgress;
    bool hasUsableResults = false;
    std::vector<CleanupRecord> history;  // of the selected volume, in the history's order
    bool maintainIsWorking = false;
    MaintainNotificationAuthorization authorization = MaintainNotificationAuthorization::notDetermined;
    bool canOpenNotificationSettings = true;
    std::optional<Uuid> scheduledCleanupReviewID;
    Date now;
    std::string home;

    static MaintainPageInputs read(const MaintainPort& model);
};

// What a control of the page does. The page itself handles
// `chooseIncludedItems`, `reviewScanLimits` and the two confirmations; the
// rest go to the model (performMaintainAction).
enum class MaintainPageAction {
    none,
    useStartupVolume,
    checkConnection,
    viewCurrentTask,
    chooseIncludedItems,
    turnOnReminders,
    turnOff,
    checkNow,
    allowNotifications,
    openNotificationSettings,
    reviewScheduledItems,
    recheckAndCleanNow,
    skipThisCleanup,
    openCleanup,
    reviewScanLimits,
    viewReceipt,
    useRemindersOnly,
    confirmAutomaticCleanup,
    keepInTrash,
    confirmFinalRemoval,
};

enum class MaintainControlKind { primary, secondary, link, borderless, label };

// One button (or, of kind `label`, the plain "Allowed" label).
struct MaintainControl {
    std::string title;
    MaintainPageAction action = MaintainPageAction::none;
    MaintainControlKind kind = MaintainControlKind::primary;
    std::string symbol;  // empty: none

    bool operator==(const MaintainControl&) const = default;
};

struct MaintainStatusCard {
    enum class Progress { none, determinate, indeterminate };

    std::string icon;
    std::string title;
    std::string detail;
    std::optional<MaintainControl> action;
    bool showsTurnOff = false;
    Progress progress = Progress::none;
    double progressValue = 0;  // 0…1, determinate only
    std::string progressHeadline;
    std::optional<std::string> nextCheckLine;
    std::optional<std::string> lastCheckLine;
};

// A picker's choices; the view maps the chosen index back to the value.
struct MaintainPicker {
    std::string accessibleName;
    std::vector<std::string> labels;
    int selected = 0;
};

struct MaintainSettingsRow {
    std::string title;
    std::string detail;
    std::optional<MaintainControl> control;
    std::optional<MaintainPicker> picker;
};

enum class MaintainCard { pendingCleanup, findings, receipt, schedule, includedItems, permission };

struct MaintainPendingCard {
    std::string title = "Scheduled cleanup";
    std::string symbol = "calendar.badge.clock";
    std::string summary;
    std::string scheduleLine;
    bool enabled = true;
    MaintainControl review;
    std::string menuTitle = "More";
    std::vector<MaintainControl> menu;
};

struct MaintainFindingsCard {
    std::string title = "In your latest scan";
    std::string symbol = "checklist";
    MaintainSettingsRow row;
    std::vector<MaintainControl> controls;  // a column, top to bottom
};

struct MaintainReceiptCard {
    std::string title = "Last automatic cleanup";
    std::string symbol = "clock.arrow.circlepath";
    MaintainSettingsRow row;
    Uuid recordID;
};

struct MaintainScheduleCard {
    std::string title = "Schedule";
    std::string symbol = "calendar";
    bool enabled = true;
    std::vector<MaintainSettingsRow> rows;  // frequency, then floor and notifications while on
};

struct MaintainIncludedRow {
    MaintainModeCategory category;
    std::string title;
    std::string tag;  // empty: none
    std::string detail;
    bool checked = false;
};

struct MaintainIncludedItemsCard {
    std::string title = "Included items";
    std::string symbol = "checklist";
    bool enabled = true;
    std::vector<MaintainIncludedRow> rows;
};

struct MaintainPermissionCard {
    std::string title = "Cleanup permission";
    std::string symbol = "hand.raised";
    bool enabled = true;
    std::vector<MaintainSettingsRow> rows;  // operation, then limit and final removal in automatic mode
};

struct MaintainConfirmation {
    std::string title;
    std::string message;
    bool destructive = false;
};

struct MaintainPagePresentation {
    std::string title = "Maintain";
    std::string subtitle = "Routine checks for your startup disk";
    MaintainJourneyPresentation journey;
    MaintainJourneyFindings findings;
    bool isBusy = false;
    MaintainStatusCard status;
    // The cards shown under the status card, in order.
    std::vector<MaintainCard> cards;
    std::optional<MaintainPendingCard> pending;
    std::optional<MaintainFindingsCard> findingsCard;
    std::optional<MaintainReceiptCard> receipt;
    MaintainScheduleCard schedule;
    MaintainIncludedItemsCard includedItems;
    std::optional<MaintainPermissionCard> permission;
    std::string note = "Personal files, backups and Docker storage are never included.";
    MaintainControl notificationAction;
    MaintainConfirmation automaticConfirmation;
    MaintainConfirmation removalConfirmation;
    // The pending proposal while the model asks for it to be reviewed.
    std::optional<MaintainProposal> scheduledReview;

    bool shows(MaintainCard card) const;
};

MaintainPagePresentation present(const MaintainPageInputs& inputs);

// The choices of the pickers, in the order shown.
inline constexpr std::array kMaintainCadences{MaintainModeCadence::daily, MaintainModeCadence::weekly,
                                              MaintainModeCadence::monthly};
inline constexpr std::array<std::optional<MaintainFreeSpaceFloor>, 4> kMaintainFloors{
    std::nullopt, MaintainFreeSpaceFloor::twentyGB, MaintainFreeSpaceFloor::fiftyGB, MaintainFreeSpaceFloor::hundredGB};
inline constexpr std::array kMaintainLimits{MaintainAutomaticLimit::fiveGB, MaintainAutomaticLimit::tenGB,
                                            MaintainAutomaticLimit::twentyFiveGB};
inline constexpr std::array kMaintainCategories{MaintainModeCategory::applicationCaches,
                                                MaintainModeCategory::oldLogs, MaintainModeCategory::oldInstallers};

// Runs a model action of the presentation; false for the actions the page
// handles itself (scrolling, the scan-limitations sheet, the confirmations).
bool performMaintainAction(MaintainPort& model, MaintainPageAction action,
                           const MaintainPagePresentation& presentation);

}  // namespace dravik
