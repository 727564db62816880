/*
 * Follows restore requests through the agent bridge to a fake model and back, checking both the
 * text of an answer and the moment it appears. A test puts a request, drains so that the bridge
 * takes it up, then moves the clock or changes the model until an answer is due. restoreBrings()
 * splits a restore in two: the model's hook marks it as running, and the test ends it by calling
 * finishRestore(). Two limits matter throughout: three seconds for a receipt to turn up, and
 * thirty for a restore to end.
 */
#include <gtest/gtest.h>

#include "AgentBridgeFixture.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

using test::AgentBridgeFixture;

// Restores against a fake model on the manual clock: the bridge's waits
// are alarms, so a test moves the clock and sees exactly when it answers.
class AgentRestoreTest : public AgentBridgeFixture {
protected:
    AgentRestoreTest() {
        attach();
        drain();  // takes the mailbox
    }

    // Builds a cleanup whose items all still wait in the Trash. The number in an item's path is
    // its index, so "/home/u/item1" is recoveryItems[1], which the Outcomes test relies on.
    static CleanupRecord receipt(int items) {
        CleanupRecord record;
        record.id = Uuid::random();
        record.planID = Uuid::random();
        record.recoveryState = RecoveryState::available;
        for (int i = 0; i < items; ++i) {
            RecoveryItem item;
            item.id = Uuid::random();
            item.originalPath = "/home/u/item" + std::to_string(i);
            item.size = 1'000'000;
            record.recoveryItems.push_back(item);
        }
        return record;
    }

    // The model's restore: starts, and when the test ends it, brings back
    // `back` items of a million bytes each and lists the others as failures.
    void restoreBrings(int back, int failed) {
        // Returns with the activity at restoring, as a restore under way would look to the bridge.
        model->onRestore = [this, back, failed](const CleanupRecord& record, std::optional<Uuid>) {
            model->activity.set(CleanupActivity::restoring);
            // The record is captured by copy, because this runs long after the hook and its
            // reference parameter are gone.
            finishRestore = [this, record, back, failed] {
                CleanupRecord after = record;
                after.restoredItemCount += back;
                // With back at 3 this adds 3,000,000 bytes, which the answer shows as "3.0 MB".
                after.restoredBytes += back * 1'000'000;
                for (int i = 0; i < failed; ++i)
                    after.recoveryFailures.push_back({Uuid::random(), "item", "The original folder is gone."});
                // Partial whatever the outcome, even with everything or nothing back, so the
                // expected answers have to follow from the counts and the failures.
                after.recoveryState = RecoveryState::partial;
                // The new receipt is in place before the activity goes idle, so a bridge that
                // reacts to the end of the restore finds the final counts.
                model->receipts.set({after});
                model->activity.set(CleanupActivity::idle);
            };
        };
    }

    // Empty until the hook has run, and calling it then would throw. Once set it stays set, so a
    // test with several rows must check that the current row started a restore.
    std::function<void()> finishRestore;
};

// The receipt comes at 2.75 + 0.15 = 2.9 s, and by 3.0 s the restore must have started. The end of
// the wait must therefore not turn into a refusal when the receipt is there by then.
TEST_F(AgentRestoreTest, AReceiptThatArrivesWithinThreeSecondsIsServed) {
    const CleanupRecord record = receipt(1);
    restoreBrings(1, 0);
    const AgentRequest request = restoreRequest(record.id);
    drain();
    advance(2.75);
    EXPECT_FALSE(response(request));
    advance(0.15);  // 2.9 s: the receipts finish loading
    model->receipts.set({record});
    advance(0.10);
    ASSERT_EQ(model->restores.size(), 1u);
    EXPECT_FALSE(model->restores[0].second);  // the whole receipt
    finishRestore();
    // The end of a restore has to be noticed within a quarter of a second.
    advance(0.25);
    const auto answer = response(request);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->message, "Restored 1 item (1.0 MB) to where it was.");
    // The notice is compared through the app's own formatter, while the answer to the agent has
    // the fixed spelling "1.0 MB".
    EXPECT_EQ(model->notice, "Codex restored " + SharedFormatters::shared().bytes(1'000'000) + " from Trash.");
}

TEST_F(AgentRestoreTest, AnUnknownReceiptIsAnsweredAfterThreeSecondsOfContinuousTime) {
    const AgentRequest request = restoreRequest(Uuid::random());
    drain();
    clock->setNow(clock->now() - 3600);  // the wall clock steps back: the wait does not grow
    advance(2.75);
    EXPECT_FALSE(response(request));
    advance(0.25);
    const auto answer = response(request);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->message, "No cleanup receipt " + request.receiptID->string() + ".");
}

// The receipt is there from the start, so the thirty seconds run from the drain: nothing at 29.75,
// an answer at 30. finishRestore() is not called, and the answer is still ok, because a slow
// restore has not failed.
TEST_F(AgentRestoreTest, ARestoreLongerThanThirtySecondsIsLeftRunning) {
    const CleanupRecord record = receipt(2);
    model->receipts.set({record});
    restoreBrings(2, 0);
    const AgentRequest request = restoreRequest(record.id);
    drain();
    advance(29.75);
    EXPECT_FALSE(response(request));
    advance(0.25);
    const auto answer = response(request);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->message, "Still restoring. Check cleanup_receipts shortly.");
}

TEST_F(AgentRestoreTest, Outcomes) {
    struct Case {
        const char* name;
        // items is what the receipt lists; back and failed are what the restore reports. They need
        // not add up: "none back, no reason" has two items and neither result.
        int items, back, failed;
        std::optional<std::string> itemPath;
        bool ok;
        std::string message;
    };
    // A named item is matched by its exact stored path. Unlike the paths of a proposal, "~" and a
    // trailing slash are not normalised, and the refusal repeats the path as it was sent.
    const std::vector<Case> cases = {
        {"three of four", 4, 3, 1, std::nullopt, true, "Restored 3 items (3.0 MB) to where they were. 1 couldn't be restored."},
        {"one named item", 2, 1, 0, "/home/u/item1", true, "Restored 1 item (1.0 MB) to where it was."},
        {"none back", 2, 0, 2, std::nullopt, false, "The original folder is gone."},
        {"none back, no reason", 2, 0, 0, std::nullopt, false, "Nothing could be restored."},
        {"a path with ~", 2, 1, 0, "~/item1", false, "~/item1 isn't waiting in the Trash for this cleanup."},
        {"a path with a trailing /", 2, 1, 0, "/home/u/item1/", false,
         "/home/u/item1/ isn't waiting in the Trash for this cleanup."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CleanupRecord record = receipt(c.items);
        model->receipts.set({record});
        // Cleared so that the check below tells whether this row reached the model.
        model->restores.clear();
        restoreBrings(c.back, c.failed);
        const AgentRequest request = restoreRequest(record.id, c.itemPath);
        drain();
        // The two rows with an inexact path are refused without a restore. finishRestore still
        // holds the previous row's ending at that point and must not be run for them.
        if (!model->restores.empty()) {
            if (c.itemPath) { EXPECT_EQ(model->restores[0].second, record.recoveryItems[1].id); }
            finishRestore();
            advance(0.25);
        }
        const auto answer = response(request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok);
        EXPECT_EQ(answer->message, c.message);
    }
}

TEST_F(AgentRestoreTest, Refusals) {
    CleanupRecord restored = receipt(1);
    restored.recoveryState = RecoveryState::restored;
    const CleanupRecord waiting = receipt(1);
    model->receipts.set({restored, waiting});
    struct Case {
        const char* name;
        std::optional<Uuid> receipt;
        std::function<void()> setUp;
        std::string message;
    };
    // "already restored" still lists an item, so it is the recovery state that decides. In "the
    // restore does not start" the model has no hook and its activity stays idle. In the last row
    // the hook sets an error, and that text becomes the answer.
    const std::vector<Case> cases = {
        {"no receipt id", std::nullopt, {}, "A receipt_id is needed."},
        {"already restored", restored.id, {}, "Nothing from this cleanup is left in the Trash to restore."},
        {"scanning", waiting.id, [this] { model->scanning.set(true); }, "Dravik is busy. Try again shortly."},
        {"cleaning", waiting.id, [this] { model->activity.set(CleanupActivity::purging); },
         "Dravik is busy. Try again shortly."},
        {"the restore does not start", waiting.id, {}, "Dravik couldn't start the restore."},
        {"the model refuses", waiting.id, [this] { model->onRestore = [this](auto&, auto) { model->error.set("Connect Travel to restore."); }; },
         "Connect Travel to restore."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the rows change, apart from the model's error text; the row that sets it is
        // the last one.
        model->scanning.set(false);
        model->activity.set(CleanupActivity::idle);
        model->onRestore = nullptr;
        if (c.setUp) c.setUp();
        const AgentRequest request = restoreRequest(c.receipt);
        // A single drain is enough: these refusals come without the clock moving, unlike that of
        // an unknown receipt.
        drain();
        const auto answer = response(request);
        ASSERT_TRUE(answer);
        EXPECT_FALSE(answer->ok);
        EXPECT_EQ(answer->message, c.message);
    }
}

TEST_F(AgentRestoreTest, AgentAccessIsTestedAgainAfterTheReceiptWait) {
    const CleanupRecord record = receipt(1);
    const AgentRequest request = restoreRequest(record.id);
    drain();
    // Switched off after the request was taken and before its receipt arrives. The restore must
    // then be refused with the access message, though access was on when the request came in.
    mailbox.setAgentsAllowed(false);
    model->receipts.set({record});
    advance(0.25);
    EXPECT_EQ(response(request)->message, AgentBridge::kAccessOff);
    EXPECT_TRUE(model->restores.empty());
}

TEST_F(AgentRestoreTest, AModelGoneMidRestoreGetsNoAnswer) {
    const CleanupRecord record = receipt(1);
    const AgentRequest request = restoreRequest(record.id);
    drain();
    // The receipt was not given to the model, so the request is still waiting for it when the
    // model goes. Even after the full wait there is no answer, not the "No cleanup receipt"
    // refusal either.
    model.reset();
    advance(AgentBridge::kReceiptWait);
    EXPECT_FALSE(response(request));
}

}  // namespace
}  // namespace dravik
