#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CleanupPlan.h"
#include "design/TXColor.h"
#include "design/TXType.h"
#include "screens/cleanup/CleanupSheetStage.h"

namespace dravik {

class CleanupScreensPort;

// What a press in the footer or one of its confirmations asks for.
enum class CleanupSheetAction {
    toggleReviewAcknowledgement,  // the "I checked …" checkbox
    cancelReview,                 // "Cancel" or "Decline"
    confirm,                      // "Move to Trash", "Move and Delete for Good", "Uninstall"
    stopMoving,                   // "Stop after this item"
    stop,                         // "Stop" while deleting or undoing
    undo,
    askDeleteForGood,  // "Delete for Good…": raises its confirmation
    askEmptyTrash,     // "Empty Trash…": raises its confirmation
    done,
    showFinder,
    viewReceipt,
    confirmEmptyTrash,     // "Empty Trash" in its confirmation
    confirmDeleteForGood,  // "Delete for Good" in its confirmation
    dismissEmptyTrash,     // "Cancel" in the Empty Trash confirmation
    dismissDeleteForGood,  // "Cancel" in the delete-for-good confirmation
};

// The sheet's own state that the footer reads and its presses change.
struct CleanupSheetViewState {
    bool acknowledgedReviewItems = false;
    // The delete-for-good switch as the person set it (offered or not).
    bool deleteForGoodAfter = false;
    bool confirmsEmptyTrash = false;
    bool confirmsDeleteForGood = false;

    bool operator==(const CleanupSheetViewState&) const = default;
};

// What the footer reads of the plan, the agent and the model.
struct CleanupSheetFooterInputs {
    // An app-uninstall plan: never asks to acknowledge Review-first items.
    bool uninstall = false;
    std::int64_t reviewFirstCount = 0;
    // The plan came from an agent's proposal.
    bool fromProposal = false;
    // The delete-for-good switch is offered (an agent asked to free space now, or a floor review).
    bool offersDeleteForGood = false;
    bool canExecute = false;
    // The volume of the stage's receipt is connected (false without a receipt).
    bool recordVolumeConnected = false;
    bool isScanning = false;
    bool maintainIsWorking = false;

    bool operator==(const CleanupSheetFooterInputs&) const = default;
};

// One element of the footer row, left to right.
struct CleanupSheetFooterElement {
    enum class Kind { primary, secondary, link, checkbox, note, spacer };
    enum class Key { none, defaultAction, cancelAction };

    Kind kind = Kind::spacer;
    std::string title;
    // A system symbol before the title; empty for none.
    std::string symbol;
    bool visible = true;
    bool enabled = true;
    // A checkbox's state.
    bool checked = false;
    // Empty: the title is read.
    std::string accessibilityLabel;
    std::string accessibilityID;
    Key key = Key::none;
    std::optional<CleanupSheetAction> action;
    // A spacer's least length in points; it grows with the room left.
    double minLength = 0;
    // How a checkbox label or a note is set.
    FontSpec font = TXType::body;
    TXColor color = TXColor::text;

    bool operator==(const CleanupSheetFooterElement&) const = default;
};

struct CleanupSheetFooter {
    std::vector<CleanupSheetFooterElement> elements;
    // The receipt still has items to put back (available or partly restored).
    bool receiptStillRecoverable = false;
    // What "Delete for Good" removes: the receipt's recovery items (saturating sum).
    std::int64_t bytesToDeleteForGood = 0;

    bool operator==(const CleanupSheetFooter&) const = default;

    // The element pressed by Return (enabled and shown), or by Escape.
    const CleanupSheetFooterElement* keyElement(CleanupSheetFooterElement::Key key) const;
};

// The acknowledgement of Review-first items is needed before the confirm works.
bool needsReviewAcknowledgement(const CleanupSheetFooterInputs& inputs);
// The review's confirm moves the items and then deletes them for good.
bool confirmDeletesForGood(const CleanupSheetFooterInputs& inputs, const CleanupSheetViewState& state);

// Left of the review's buttons: the acknowledgement checkbox, the note that
// the plan no longer runs, or nothing.
std::optional<CleanupSheetFooterElement> reviewNote(const CleanupSheetFooterInputs& inputs,
                                                    const CleanupSheetViewState& state);
// The review's cancel and confirm buttons.
std::vector<CleanupSheetFooterElement> reviewActions(const CleanupSheetFooterInputs& inputs,
                                                     const CleanupSheetViewState& state);

CleanupSheetFooter presentCleanupSheetFooter(const CleanupSheetStage& stage, const CleanupSheetFooterInputs& inputs,
                                             const CleanupSheetViewState& state);

// The two confirmations the footer raises.
struct CleanupSheetConfirmation {
    struct Button {
        enum class Role { cancel, destructive };
        std::string title;
        Role role = Role::cancel;
        CleanupSheetAction action = CleanupSheetAction::dismissEmptyTrash;
        bool operator==(const Button&) const = default;
    };
    std::string title;
    std::string message;
    std::vector<Button> buttons;

    bool operator==(const CleanupSheetConfirmation&) const = default;

    static CleanupSheetConfirmation emptyTrash();
    // Names the bytes the stage's receipt still holds in the Trash (0 without one).
    static CleanupSheetConfirmation deleteForGood(const CleanupSheetStage& stage);
};

// Carries out one press: exactly the model calls the footer's table names,
// each at most once, and the view-state changes. Acts on `stage` as given:
// a confirmation answered later passes the stage as it is then. Main thread.
void perform(CleanupSheetAction action, const CleanupSheetStage& stage, CleanupSheetViewState& state,
             const CleanupSheetFooterInputs& inputs, CleanupScreensPort& model);

}  // namespace dravik
