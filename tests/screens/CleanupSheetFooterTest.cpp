/*
 * Checks the cleanup sheet's footer as plain data, without creating a widget. A stage, a set of
 * inputs and the view state go into the presenting functions, and the tests compare the elements
 * that come out. Presses go through perform(), which changes the view state, calls the recording
 * port, or does both, so the tests look at both places. Most cases are rows of a table, each with
 * a fresh port and view state where presses are involved.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CleanupSheetFixtures.h"
#include "core/SharedFormatters.h"
#include "screens/cleanup/CleanupSheetFooter.h"

namespace dravik {
namespace {

using Kind = CleanupSheetFooterElement::Kind;
using Key = CleanupSheetFooterElement::Key;
using Action = CleanupSheetAction;
using StageKind = CleanupSheetStage::Kind;

// The plan is static so that every call sees the same random ids; otherwise two receipts made in
// one test would refer to different plans.
const CleanupPlan& plan() {
    static const CleanupPlan p = test::planOf({1'000'000, 2'000'000});
    return p;
}

CleanupRecord receipt(RecoveryState state = RecoveryState::available) {
    // The total matches the plan's items: 1,000,000 + 2,000,000 = 3,000,000.
    CleanupRecord r = test::receiptOf(plan(), 3'000'000);
    r.recoveryState = state;
    return r;
}

// The starting point in which nothing blocks the user: the plan can run and the receipt's disk is
// connected. The other inputs keep their defaults, so a test changes just the one it is about.
CleanupSheetFooterInputs runnable() {
    CleanupSheetFooterInputs in;
    in.canExecute = true;
    in.recordVolumeConnected = true;
    return in;
}

// "title:kind[:hidden][:off][:default|:cancel]" per element; spacers as "|" or "|12".
std::vector<std::string> describe(const CleanupSheetFooter& footer) {
    std::vector<std::string> out;
    for (const CleanupSheetFooterElement& e : footer.elements) {
        if (e.kind == Kind::spacer) {
            // Any positive minimum prints as "|12", so the rows tell a spacer with a minimum from
            // a flexible one and say nothing of the exact length.
            out.push_back(e.minLength > 0 ? "|12" : "|");
            continue;
        }
        // Indexed by the enum's value, so these names must stay in the order in which Kind
        // declares its enumerators.
        static const char* kinds[] = {"primary", "secondary", "link", "checkbox", "note", "spacer"};
        std::string d = e.title + ":" + kinds[static_cast<int>(e.kind)];
        if (!e.visible) d += ":hidden";
        if (!e.enabled) d += ":off";
        if (e.key == Key::defaultAction) d += ":default";
        if (e.key == Key::cancelAction) d += ":cancel";
        out.push_back(d);
    }
    return out;
}

// The result points into the footer passed in, so it is valid only as long as that footer lives.
// An unknown id throws, which fails the test with the id in the message instead of handing back
// something unusable.
const CleanupSheetFooterElement& element(const CleanupSheetFooter& footer, const std::string& id) {
    for (const CleanupSheetFooterElement& e : footer.elements)
        if (e.accessibilityID == id) return e;
    throw std::logic_error("no element " + id);
}

TEST(CleanupSheetFooter, LaysOutEachStage) {
    const CleanupRecord r = receipt();
    CleanupRecord noItems = r;
    // The state stays available while the list is emptied, which shows that an empty list alone is
    // enough to hide Undo and Delete for Good.
    noItems.recoveryItems.clear();
    const CleanupRecord partial = receipt(RecoveryState::partial);
    CleanupSheetFooterInputs scanning = runnable();
    scanning.isScanning = true;
    CleanupSheetFooterInputs maintaining = runnable();
    maintaining.maintainIsWorking = true;
    CleanupSheetFooterInputs disconnected = runnable();
    disconnected.recordVolumeConnected = false;

    // These are describe() strings for the visible, enabled form of each button; rows append
    // ":hidden" or ":off" where the inputs take that away.
    const std::string undo = "Undo:link", del = "Delete for Good\u2026:secondary", empty = "Empty Trash\u2026:secondary";
    const std::string done = "Done:primary:default";
    struct Row {
        const char* name;
        CleanupSheetStage stage;
        CleanupSheetFooterInputs inputs;
        std::vector<std::string> elements;
        bool recoverable;
    };
    // Hidden and off mean different things here. Undo and Delete for Good are hidden when the
    // receipt has nothing left to recover, and off when something stands in the way for now.
    // Scanning or Maintain work turns off both deletions but leaves Undo usable, while a
    // disconnected disk turns off Undo and Delete for Good but leaves Empty Trash, which is not
    // tied to this receipt.
    const std::vector<Row> rows{
        {"review", CleanupSheetStage::review(), runnable(),
         {"|12", "Cancel:secondary:cancel", "Move to Trash:primary:default"}, false},
        {"moving", CleanupSheetStage::moving(std::nullopt), runnable(), {"|", "Stop after this item:secondary"}, false},
        {"in Trash", CleanupSheetStage::withRecord(StageKind::inTrash, r), runnable(),
         {undo, "|12", del, empty, done}, true},
        {"in Trash, partly restored", CleanupSheetStage::withRecord(StageKind::inTrash, partial), runnable(),
         {undo, "|12", del, empty, done}, true},
        {"in Trash, no recovery items", CleanupSheetStage::withRecord(StageKind::inTrash, noItems), runnable(),
         {undo + ":hidden", "|12", del + ":hidden", empty, done}, false},
        {"in Trash, restored", CleanupSheetStage::withRecord(StageKind::inTrash, receipt(RecoveryState::restored)),
         runnable(), {undo + ":hidden", "|12", del + ":hidden", empty, done}, false},
        {"in Trash, unavailable",
         CleanupSheetStage::withRecord(StageKind::inTrash, receipt(RecoveryState::unavailable)), runnable(),
         {undo + ":hidden", "|12", del + ":hidden", empty, done}, false},
        {"in Trash while scanning", CleanupSheetStage::withRecord(StageKind::inTrash, r), scanning,
         {undo, "|12", del + ":off", empty + ":off", done}, true},
        {"in Trash while Maintain works", CleanupSheetStage::withRecord(StageKind::inTrash, r), maintaining,
         {undo, "|12", del + ":off", empty + ":off", done}, true},
        {"in Trash, disk disconnected", CleanupSheetStage::withRecord(StageKind::inTrash, r), disconnected,
         {undo + ":off", "|12", del + ":off", empty, done}, true},
        {"emptying", CleanupSheetStage::withRecord(StageKind::emptying, r), runnable(), {"|", "Show Files:secondary"},
         true},
        {"deleting", CleanupSheetStage::withRecord(StageKind::deleting, r), runnable(), {"|", "Stop:secondary"}, true},
        {"undoing", CleanupSheetStage::withRecord(StageKind::undoing, r), runnable(), {"|", "Stop:secondary"}, true},
        {"freed", CleanupSheetStage::withRecord(StageKind::freed, noItems), runnable(),
         {"View receipt:link", "|12", done}, false},
        {"undone", CleanupSheetStage::withRecord(StageKind::undone, receipt(RecoveryState::restored)), runnable(),
         {"View receipt:link", "|12", done}, false},
    };
    for (const Row& row : rows) {
        // Adds the row's name to a failure message, since every row fails at the same two lines.
        SCOPED_TRACE(row.name);
        const CleanupSheetFooter footer = presentCleanupSheetFooter(row.stage, row.inputs, {});
        EXPECT_EQ(describe(footer), row.elements);
        EXPECT_EQ(footer.receiptStillRecoverable, row.recoverable);
    }

    // describe() leaves out symbols, accessibility labels and actions, so a few of them are
    // checked here on a single stage.
    const CleanupSheetFooter inTrash =
        presentCleanupSheetFooter(CleanupSheetStage::withRecord(StageKind::inTrash, r), runnable(), {});
    EXPECT_EQ(element(inTrash, "dravik.cleanup.undo").symbol, "arrow.uturn.backward");
    EXPECT_EQ(element(inTrash, "dravik.cleanup.undo").accessibilityLabel, "Undo cleanup");
    EXPECT_EQ(element(inTrash, "dravik.cleanup.emptyTrash").symbol, "trash");
    EXPECT_EQ(element(inTrash, "dravik.cleanup.deleteForGood").action, Action::askDeleteForGood);
    EXPECT_EQ(inTrash.bytesToDeleteForGood, 3'000'000);
    EXPECT_EQ(inTrash.keyElement(Key::defaultAction)->action, Action::done);
    // No button in this stage holds the cancel key, and keyElement() answers null for that, so
    // callers have to check before using the result.
    EXPECT_EQ(inTrash.keyElement(Key::cancelAction), nullptr);
}

TEST(CleanupSheetFooter, SumsTheBytesToDeleteWithoutOverflow) {
    CleanupRecord r = receipt();
    // Two items of max - 1 add up to 2 * max - 2, which a 64-bit signed sum cannot hold. The
    // expected result is max itself, a value neither item has alone, so it can only come from a
    // sum that stops at the limit.
    for (RecoveryItem& item : r.recoveryItems) item.size = std::numeric_limits<std::int64_t>::max() - 1;
    const auto stage = CleanupSheetStage::withRecord(StageKind::inTrash, r);
    EXPECT_EQ(presentCleanupSheetFooter(stage, runnable(), {}).bytesToDeleteForGood,
              std::numeric_limits<std::int64_t>::max());
    // A stage without a receipt has nothing to delete and counts as zero bytes.
    EXPECT_EQ(presentCleanupSheetFooter(CleanupSheetStage::review(), runnable(), {}).bytesToDeleteForGood, 0);
}

TEST(CleanupSheetFooter, ReviewFirstItemsGateTheConfirm) {
    const CleanupSheetStage review = CleanupSheetStage::review();
    test::RecordingCleanupScreensPort model;
    CleanupSheetFooterInputs in = runnable();
    in.reviewFirstCount = 3;
    CleanupSheetViewState state;

    // Returns a copy of the element, because the footer it is found in is a temporary that ends
    // with the lambda. Both lambdas capture the inputs and the state by reference, so each call
    // presents them as they are at that moment.
    auto confirm = [&] { return element(presentCleanupSheetFooter(review, in, state), "dravik.cleanup.confirm"); };
    auto note = [&] { return reviewNote(in, state); };
    ASSERT_TRUE(note());
    EXPECT_EQ(note()->kind, Kind::checkbox);
    EXPECT_EQ(note()->title, "I checked the 3 Review first items");
    EXPECT_FALSE(confirm().enabled);
    // The tick lives in the view state alone: the same action sets it and takes it back, and the
    // port hears of neither.
    perform(Action::toggleReviewAcknowledgement, review, state, in, model);
    EXPECT_TRUE(note()->checked);
    EXPECT_TRUE(confirm().enabled);
    perform(Action::toggleReviewAcknowledgement, review, state, in, model);
    EXPECT_FALSE(confirm().enabled);
    EXPECT_TRUE(model.calls.empty());

    // One item takes the singular, and from a thousand on the count is grouped, so 1204 reads
    // "1,204".
    in.reviewFirstCount = 1;
    EXPECT_EQ(note()->title, "I checked the 1 Review first item");
    in.reviewFirstCount = 1204;
    EXPECT_EQ(note()->title, "I checked the 1,204 Review first items");

    // A plan that can no longer run still asks, and stays disabled ticked or not.
    in.canExecute = false;
    EXPECT_EQ(note()->kind, Kind::checkbox);
    // Sets the tick directly, to show that it cannot make up for a plan that is unable to run.
    state.acknowledgedReviewItems = true;
    EXPECT_FALSE(confirm().enabled);

    // Without Review-first items it says why instead.
    in.reviewFirstCount = 0;
    ASSERT_TRUE(note());
    EXPECT_EQ(note()->kind, Kind::note);
    EXPECT_EQ(note()->title, "This plan is no longer available. Close it and refresh Cleanup.");
    EXPECT_EQ(note()->color, TXColor::review);
    EXPECT_FALSE(confirm().enabled);
    // With a plan that can run and no items to check there is no note at all, and the confirm
    // needs no tick.
    in.canExecute = true;
    EXPECT_FALSE(note());
    EXPECT_TRUE(confirm().enabled);
}

TEST(CleanupSheetFooter, TheConfirmSaysAndPassesWhatItDoes) {
    const CleanupSheetStage review = CleanupSheetStage::review();
    struct Row {
        const char* name;
        bool uninstall;
        std::int64_t reviewFirst;
        bool offers;
        bool switchOn;
        bool proposal;
        std::string cancel;
        std::string confirm;
        bool enabled;
        std::string call;
    };
    // Deleting for good after the move takes both the offer and the switch. A switch left on
    // without the offer still gives execute(false) and the plain title. The uninstall row sets the
    // offer, the switch and two Review-first items together, and none of them changes its title,
    // blocks the button or turns on the deletion.
    const std::vector<Row> rows{
        {"plain", false, 0, false, false, false, "Cancel", "Move to Trash", true, "execute(false)"},
        {"switch on but not offered", false, 0, false, true, false, "Cancel", "Move to Trash", true,
         "execute(false)"},
        {"offered, switch off", false, 0, true, false, true, "Decline", "Move to Trash", true, "execute(false)"},
        {"offered and on", false, 0, true, true, true, "Decline", "Move and Delete for Good", true, "execute(true)"},
        {"uninstall never asks nor deletes", true, 2, true, true, false, "Cancel", "Uninstall", true,
         "execute(false)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CleanupSheetFooterInputs in = runnable();
        in.uninstall = row.uninstall;
        in.reviewFirstCount = row.reviewFirst;
        in.offersDeleteForGood = row.offers;
        in.fromProposal = row.proposal;
        // The acknowledgement is left unticked in every row, so the uninstall row's enabled button
        // shows that its two items do not gate it.
        CleanupSheetViewState state;
        state.deleteForGoodAfter = row.switchOn;
        const std::vector<CleanupSheetFooterElement> actions = reviewActions(in, state);
        ASSERT_EQ(actions.size(), 2u);
        EXPECT_EQ(actions[0].title, row.cancel);
        EXPECT_EQ(actions[0].key, Key::cancelAction);
        EXPECT_EQ(actions[1].title, row.confirm);
        EXPECT_EQ(actions[1].accessibilityID, "dravik.cleanup.confirm");
        EXPECT_EQ(actions[1].enabled, row.enabled);
        if (row.uninstall) {
            EXPECT_FALSE(reviewNote(in, state));
        }

        test::RecordingCleanupScreensPort model;
        // Both presses go to one port. The full list is compared, so confirming must make exactly
        // one call and must not close the sheet itself; the "close" comes from the cancel press.
        perform(Action::confirm, review, state, in, model);
        perform(Action::cancelReview, review, state, in, model);
        EXPECT_EQ(model.calls, (std::vector<std::string>{row.call, "close"}));
    }
}

TEST(CleanupSheetFooter, EachPressMakesItsOneCall) {
    const CleanupRecord r = receipt();
    const std::string id = r.id.string();
    const auto inTrash = CleanupSheetStage::withRecord(StageKind::inTrash, r);
    const auto freed = CleanupSheetStage::withRecord(StageKind::freed, r);
    struct Row {
        Action action;
        CleanupSheetStage stage;
        std::vector<std::string> calls;
    };
    // Rows with an empty list are presses that must leave the port alone. The two ask actions only
    // raise a flag in the view state, and showing the files goes around the port. Confirming a
    // deletion while moving has no receipt to act on, so it does nothing. Viewing the receipt must
    // close the sheet before it opens the history, in that order.
    const std::vector<Row> rows{
        {Action::stopMoving, CleanupSheetStage::moving(std::nullopt), {"cancel"}},
        {Action::stop, CleanupSheetStage::withRecord(StageKind::deleting, r), {"cancel"}},
        {Action::undo, inTrash, {"restore(" + id + ")"}},
        {Action::done, inTrash, {"close"}},
        {Action::viewReceipt, freed, {"close", "showHistory(" + id + ")"}},
        {Action::showFinder, CleanupSheetStage::withRecord(StageKind::emptying, r), {}},
        {Action::askEmptyTrash, inTrash, {}},
        {Action::askDeleteForGood, inTrash, {}},
        {Action::confirmEmptyTrash, inTrash, {"emptyTrash"}},
        {Action::confirmDeleteForGood, inTrash, {"deleteForGood(" + id + ")"}},
        {Action::confirmDeleteForGood, CleanupSheetStage::moving(std::nullopt), {}},
        {Action::dismissEmptyTrash, inTrash, {}},
    };
    for (const Row& row : rows) {
        // The action has no printable name here, so a failure shows its enum value as a number.
        SCOPED_TRACE(static_cast<int>(row.action));
        test::RecordingCleanupScreensPort model;
        CleanupSheetViewState state;
        perform(row.action, row.stage, state, runnable(), model);
        EXPECT_EQ(model.calls, row.calls);
    }

    // The confirmations open on their flags and close on either answer.
    test::RecordingCleanupScreensPort model;
    CleanupSheetViewState state;
    // One view state is carried through the whole sequence, so each expectation depends on the
    // press before it. Asking raises the flag, and both dismissing and confirming have to lower
    // it, or the question would count as still open.
    perform(Action::askEmptyTrash, inTrash, state, runnable(), model);
    EXPECT_TRUE(state.confirmsEmptyTrash);
    perform(Action::dismissEmptyTrash, inTrash, state, runnable(), model);
    EXPECT_FALSE(state.confirmsEmptyTrash);
    perform(Action::askDeleteForGood, inTrash, state, runnable(), model);
    EXPECT_TRUE(state.confirmsDeleteForGood);
    perform(Action::confirmDeleteForGood, inTrash, state, runnable(), model);
    EXPECT_FALSE(state.confirmsDeleteForGood);
}

TEST(CleanupSheetFooter, ConfirmationsNameWhatGoes) {
    using Role = CleanupSheetConfirmation::Button::Role;
    const CleanupSheetConfirmation empty = CleanupSheetConfirmation::emptyTrash();
    EXPECT_EQ(empty.title, "Empty Trash?");
    EXPECT_EQ(empty.message,
              "Everything in Trash is deleted for good, including items from other cleanups and Trash on other disks.");
    ASSERT_EQ(empty.buttons.size(), 2u);
    // Buttons compare by title, role and action together, so a right title wired to the wrong
    // action fails as well. Cancel comes first and the destructive choice second.
    EXPECT_EQ(empty.buttons[0], (CleanupSheetConfirmation::Button{"Cancel", Role::cancel, Action::dismissEmptyTrash}));
    EXPECT_EQ(empty.buttons[1],
              (CleanupSheetConfirmation::Button{"Empty Trash", Role::destructive, Action::confirmEmptyTrash}));

    // The expected amount goes through the same formatter as the message, so the test holds
    // whatever way the formatter writes 3,000,000 bytes.
    auto& formatters = SharedFormatters::shared();
    const auto inTrash = CleanupSheetStage::withRecord(StageKind::inTrash, receipt());
    const CleanupSheetConfirmation del = CleanupSheetConfirmation::deleteForGood(inTrash);
    EXPECT_EQ(del.title, "Delete this cleanup for good?");
    EXPECT_EQ(del.message, "The " + formatters.bytes(3'000'000) +
                               " this cleanup moved to Trash is deleted now and can\u2019t be restored. Nothing else "
                               "in Trash is touched.");
    ASSERT_EQ(del.buttons.size(), 2u);
    EXPECT_EQ(del.buttons[1],
              (CleanupSheetConfirmation::Button{"Delete for Good", Role::destructive, Action::confirmDeleteForGood}));

    // Without a receipt it names nothing, in the shared format.
    const CleanupSheetConfirmation none = CleanupSheetConfirmation::deleteForGood(CleanupSheetStage::review());
    // The spaces on both sides keep the zero amount from matching the tail of a longer number.
    EXPECT_NE(none.message.find(" " + formatters.bytes(0) + " "), std::string::npos) << none.message;
}

}  // namespace
}  // namespace dravik
