/*
 * Describes the cleanup sheet's footer as plain elements and carries out the action of the one
 * pressed. presentCleanupSheetFooter chooses the elements by the sheet's stage, from the inputs
 * and the view state. `perform` takes the chosen action back and either changes a flag in the view
 * state or calls the port. Deleting for good and emptying the Trash after a cleanup take two
 * rounds: an ask action raises a flag, and the matching confirm or dismiss action lowers it.
 */
#include "screens/cleanup/CleanupSheetFooter.h"

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "screens/cleanup/CleanupScreensPort.h"
#include "screens/cleanup/EmptyTrashConfirmation.h"

namespace dravik {
namespace {

using Element = CleanupSheetFooterElement;
using Kind = CleanupSheetFooterElement::Kind;
using Key = CleanupSheetFooterElement::Key;
using Action = CleanupSheetAction;

Element spacer(double minLength = 0) {
    Element e;
    e.kind = Kind::spacer;
    e.minLength = minLength;
    return e;
}

// Callers pass only the last part of the accessibility id; the shared prefix is added here. An
// element without an explicit key answers to no keyboard shortcut.
Element button(Kind kind, std::string title, std::string id, Action action, Key key = Key::none) {
    Element e;
    e.kind = kind;
    e.title = std::move(title);
    e.accessibilityID = "dravik.cleanup." + std::move(id);
    e.action = action;
    e.key = key;
    return e;
}

// A receipt can be undone only if it still lists recovery items and its state is `available` or
// `partial`. A null record counts as not recoverable, so stages without a record need no special
// case.
bool recoverable(const CleanupRecord* record) {
    return record && !record->recoveryItems.empty() &&
           (record->recoveryState == RecoveryState::available || record->recoveryState == RecoveryState::partial);
}

// Null or an empty list gives 0. The sizes are added with saturatingAdd because overflow in a
// plain signed addition would be undefined.
std::int64_t recoveryBytes(const CleanupRecord* record) {
    std::int64_t sum = 0;
    if (record)
        for (const RecoveryItem& item : record->recoveryItems) sum = saturatingAdd(sum, item.size);
    return sum;
}

}  // namespace

// Finds the element a key press should trigger. Hidden and disabled elements are skipped, so the
// default key does nothing while the confirm button is disabled. The pointer leads into `elements`
// and must not outlive the footer or a change to that list.
const CleanupSheetFooterElement* CleanupSheetFooter::keyElement(CleanupSheetFooterElement::Key key) const {
    for (const Element& e : elements)
        if (e.key == key && e.visible && e.enabled) return &e;
    return nullptr;
}

// An uninstall never asks for the acknowledgement, whatever its count of review-first items.
bool needsReviewAcknowledgement(const CleanupSheetFooterInputs& inputs) {
    return !inputs.uninstall && inputs.reviewFirstCount > 0;
}

// The choice in the view state counts only while the inputs offer it, so a leftover
// `deleteForGoodAfter` has no effect on an uninstall or on a plan without the offer. Both the
// button's title and the executed command use this result, which keeps them in agreement.
bool confirmDeletesForGood(const CleanupSheetFooterInputs& inputs, const CleanupSheetViewState& state) {
    return !inputs.uninstall && inputs.offersDeleteForGood && state.deleteForGoodAfter;
}

// The leading element of the review stage: the checkbox if an acknowledgement is needed, else the
// unavailable text if the plan cannot run, else nothing. The checkbox comes first, so the two are
// never shown together.
std::optional<CleanupSheetFooterElement> reviewNote(const CleanupSheetFooterInputs& inputs,
                                                    const CleanupSheetViewState& state) {
    if (needsReviewAcknowledgement(inputs)) {
        // A count of 1 reads "1 Review first item", and 3 reads "3 Review first items".
        const std::int64_t n = inputs.reviewFirstCount;
        Element e = button(Kind::checkbox,
                           "I checked the " + SharedFormatters::shared().count(n) + " Review first item" +
                               (n == 1 ? "" : "s"),
                           "acknowledgeReviewItems", Action::toggleReviewAcknowledgement);
        e.checked = state.acknowledgedReviewItems;
        e.font = TXType::secondary.withWeight(FontWeight::medium);
        return e;
    }
    if (inputs.canExecute) return std::nullopt;
    Element e;
    e.kind = Kind::note;
    e.title = "This plan is no longer available. Close it and refresh Cleanup.";
    e.accessibilityID = "dravik.cleanup.unavailable";
    e.font = TXType::metadata;
    e.color = TXColor::review;
    return e;
}

std::vector<CleanupSheetFooterElement> reviewActions(const CleanupSheetFooterInputs& inputs,
                                                     const CleanupSheetViewState& state) {
    Element cancel = button(Kind::secondary, inputs.fromProposal ? "Decline" : "Cancel", "cancel",
                            Action::cancelReview, Key::cancelAction);
    std::string title = "Move to Trash";
    if (inputs.uninstall)
        title = "Uninstall";
    else if (confirmDeletesForGood(inputs, state))
        title = "Move and Delete for Good";
    Element confirm = button(Kind::primary, std::move(title), "confirm", Action::confirm, Key::defaultAction);
    // With an executable plan and 2 review-first items the button starts disabled and is enabled
    // once the checkbox is ticked. With 0 such items, or for an uninstall, `canExecute` alone
    // decides.
    confirm.enabled =
        inputs.canExecute && !(needsReviewAcknowledgement(inputs) && !state.acknowledgedReviewItems);
    return {std::move(cancel), std::move(confirm)};
}

// Builds the whole footer anew from its arguments, so it has to be called again after a change to
// any of them. Elements are listed in the order they are to appear.
CleanupSheetFooter presentCleanupSheetFooter(const CleanupSheetStage& stage, const CleanupSheetFooterInputs& inputs,
                                             const CleanupSheetViewState& state) {
    using StageKind = CleanupSheetStage::Kind;
    CleanupSheetFooter footer;
    // These two are filled in for every stage, not just the ones with buttons that use them;
    // without a record they are false and 0.
    footer.receiptStillRecoverable = recoverable(stage.record());
    footer.bytesToDeleteForGood = recoveryBytes(stage.record());
    auto& out = footer.elements;
    // A running scan or maintenance work holds back deleting and emptying below, but not Undo.
    const bool busy = inputs.isScanning || inputs.maintainIsWorking;
    switch (stage.kind()) {
    case StageKind::review: {
        if (auto note = reviewNote(inputs, state)) out.push_back(std::move(*note));
        out.push_back(spacer(12));
        for (Element& e : reviewActions(inputs, state)) out.push_back(std::move(e));
        break;
    }
    case StageKind::moving:
        out.push_back(spacer());
        out.push_back(button(Kind::secondary, "Stop after this item", "stop", Action::stopMoving));
        break;
    case StageKind::inTrash: {
        Element undo = button(Kind::link, "Undo", "undo", Action::undo);
        undo.symbol = "arrow.uturn.backward";
        undo.accessibilityLabel = "Undo cleanup";
        // An Undo that no longer applies stays in the list and is only marked invisible, as is
        // Delete for Good below. Code that walks the elements must therefore test `visible`.
        undo.visible = footer.receiptStillRecoverable;
        undo.enabled = inputs.recordVolumeConnected;
        out.push_back(std::move(undo));
        out.push_back(spacer(12));
        Element deleteForGood = button(Kind::secondary, "Delete for Good\u2026", "deleteForGood",
                                       Action::askDeleteForGood);
        deleteForGood.visible = footer.receiptStillRecoverable;
        deleteForGood.enabled = !busy && inputs.recordVolumeConnected;
        out.push_back(std::move(deleteForGood));
        // Empty Trash concerns the Trash as a whole, so it depends neither on this receipt being
        // recoverable nor on its volume being connected.
        Element emptyTrash = button(Kind::secondary, "Empty Trash\u2026", "emptyTrash", Action::askEmptyTrash);
        emptyTrash.symbol = "trash";
        emptyTrash.enabled = !busy;
        out.push_back(std::move(emptyTrash));
        // The default key goes to Done; the two destructive buttons of this stage carry no key.
        out.push_back(button(Kind::primary, "Done", "done", Action::done, Key::defaultAction));
        break;
    }
    case StageKind::emptying:
        out.push_back(spacer());
        out.push_back(button(Kind::secondary, "Show Files", "showFinder", Action::showFinder));
        break;
    case StageKind::deleting:
    case StageKind::undoing:
        out.push_back(spacer());
        out.push_back(button(Kind::secondary, "Stop", "stop", Action::stop));
        break;
    case StageKind::freed:
    case StageKind::undone: {
        Element receipt = button(Kind::link, "View receipt", "viewReceipt", Action::viewReceipt);
        out.push_back(std::move(receipt));
        out.push_back(spacer(12));
        out.push_back(button(Kind::primary, "Done", "done", Action::done, Key::defaultAction));
        break;
    }
    }
    return footer;
}

CleanupSheetConfirmation CleanupSheetConfirmation::emptyTrash() {
    using Role = Button::Role;
    return {EmptyTrashConfirmation::kTitle,
            EmptyTrashConfirmation::kMessage,
            {{EmptyTrashConfirmation::kCancelButton, Role::cancel, Action::dismissEmptyTrash},
             {EmptyTrashConfirmation::kConfirmButton, Role::destructive, Action::confirmEmptyTrash}}};
}

// The amount is summed from the record's recovery items when the confirmation is built. It uses
// the same recoveryBytes as the footer's `bytesToDeleteForGood`, so the two match for the same
// record.
CleanupSheetConfirmation CleanupSheetConfirmation::deleteForGood(const CleanupSheetStage& stage) {
    using Role = Button::Role;
    const std::string bytes = SharedFormatters::shared().bytes(recoveryBytes(stage.record()));
    return {"Delete this cleanup for good?",
            "The " + bytes +
                " this cleanup moved to Trash is deleted now and can\u2019t be restored. Nothing else in Trash is "
                "touched.",
            {{"Cancel", Role::cancel, Action::dismissDeleteForGood},
             {"Delete for Good", Role::destructive, Action::confirmDeleteForGood}}};
}

// Carries out one footer or confirmation action. Flags for the checkbox and the dialogs live in
// `state`; everything else goes to the port, whose calls return before long work is finished.
void perform(CleanupSheetAction action, const CleanupSheetStage& stage, CleanupSheetViewState& state,
             const CleanupSheetFooterInputs& inputs, CleanupScreensPort& model) {
    switch (action) {
    case Action::toggleReviewAcknowledgement:
        state.acknowledgedReviewItems = !state.acknowledgedReviewItems;
        return;
    case Action::cancelReview:
    case Action::done:
        model.closeCleanupSheet();
        return;
    case Action::confirm:
        // Neither `canExecute` nor the acknowledgement is tested here; on this side they are
        // expressed by the enabled state that reviewActions gives the button.
        model.executeActivePlan(confirmDeletesForGood(inputs, state));
        return;
    case Action::stopMoving:
    case Action::stop:
        model.cancelCleanup();
        return;
    case Action::undo:
        if (const CleanupRecord* record = stage.record()) model.restore(*record);
        return;
    case Action::askDeleteForGood:
        // Only opens the question. Nothing is deleted until confirmDeleteForGood arrives.
        state.confirmsDeleteForGood = true;
        return;
    case Action::askEmptyTrash:
        state.confirmsEmptyTrash = true;
        return;
    case Action::showFinder:
        // The file manager, not the model: the view hands this to the workspace.
        return;
    case Action::viewReceipt: {
        const CleanupRecord* record = stage.record();
        if (!record) return;
        // Closing may destroy the sheet and its stage at once: copy the id first.
        const Uuid id = record->id;
        // From here on `stage`, `state` and `record` may be gone, so only the copied id and the
        // port are used. Keep any new work that needs them above this call.
        model.closeCleanupSheet();
        model.showCleanupHistory(id);
        return;
    }
    case Action::confirmEmptyTrash:
        // The flag is lowered before the model is called, so a redraw set off by the model does
        // not find the question still open. The delete case below keeps the same order.
        state.confirmsEmptyTrash = false;
        model.emptyTrash();
        return;
    case Action::confirmDeleteForGood: {
        state.confirmsDeleteForGood = false;
        // Without a record the question still closes, but nothing is deleted.
        if (const CleanupRecord* record = stage.record()) model.deleteCleanupForGood(*record);
        return;
    }
    case Action::dismissEmptyTrash:
        state.confirmsEmptyTrash = false;
        return;
    case Action::dismissDeleteForGood:
        state.confirmsDeleteForGood = false;
        return;
    }
}

}  // namespace dravik
