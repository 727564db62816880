/*
 * Feeds hand-built RootInputs to presentRoot() and compares the value it returns, so no window,
 * model or event loop takes part. The tests reuse one set of inputs and change a field or two
 * between calls, so the order of the steps matters: what an earlier step set still holds in the
 * next. Two smaller functions, one for the progress share and one for the activity button, are
 * called directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/RootPresentation.h"

namespace dravik {
namespace {

// Only the id and the name are set. The name is what tells two candidates with the same id apart.
ScanCandidate candidate(const Uuid& id, const std::string& name) {
    ScanCandidate c;
    c.id = id;
    c.displayName = name;
    return c;
}

// The tests need a plan to be present, not to hold anything, so it gets an id and no items.
CleanupPlan plan() {
    CleanupPlan p;
    p.id = Uuid::random();
    return p;
}

TEST(RootPresentation, TheOverlayCoversTheWindowOnlyForRunningWorkWithNoPlanInTheReviewSheet) {
    struct Row {
        CleanupActivity activity;
        bool planShown;
        bool overlay;
    };
    // Executing and emptying the trash appear twice: the overlay shows without a plan and gives
    // way once one is in the sheet. Idle and preparing show none even without a plan.
    const Row rows[] = {
        {CleanupActivity::idle, false, false},          {CleanupActivity::preparing, false, false},
        {CleanupActivity::executing, false, true},      {CleanupActivity::restoring, false, true},
        {CleanupActivity::purging, false, true},        {CleanupActivity::emptyingTrash, false, true},
        {CleanupActivity::executing, true, false},      {CleanupActivity::emptyingTrash, true, false},
        {CleanupActivity::idle, true, false},
    };
    for (const Row& row : rows) {
        // New inputs for each row, or the plan of one row would stay set for those after it.
        RootInputs in;
        in.cleanupActivity = row.activity;
        if (row.planShown) in.reviewPlan = plan();
        EXPECT_EQ(presentRoot(in).showsActivityOverlay, row.overlay)
            << int(row.activity) << " with a plan shown: " << row.planShown;
    }
}

TEST(RootPresentation, TheAlertOffersNotificationSettingsFirstOnlyWhenAskedAndNeverShowsAnEmptyMessage) {
    RootInputs in;
    EXPECT_FALSE(presentRoot(in).alert) << "no error, no alert";

    in.errorMessage = "Something broke.";
    // Copied out, because the presentation it comes from ends with the statement.
    RootAlert plain = *presentRoot(in).alert;
    EXPECT_EQ(plain.title, "Dravik couldn’t finish that");
    EXPECT_EQ(plain.message, "Something broke.");
    EXPECT_EQ(plain.buttons, (std::vector<RootAlertButton>{{"OK", true, RootAlertAnswer::ok}}));

    in.errorMessage = "Notifications are turned off.";
    in.offerNotificationSettings = true;
    EXPECT_EQ(presentRoot(in).alert->buttons,
              (std::vector<RootAlertButton>{{"Open Notification Settings", false, RootAlertAnswer::openNotificationSettings},
                                            {"OK", true, RootAlertAnswer::ok}}));

    // An empty message still counts as an error: the alert stays and a stock sentence fills it.
    in.errorMessage = "";
    in.offerNotificationSettings = false;
    EXPECT_EQ(presentRoot(in).alert->message, "Please try again.");
}

TEST(RootPresentation, TheInspectorShowsTheFirstDisplayedCandidateWithTheIdAndClosesForAnUnknownOne) {
    const Uuid id = Uuid::random();
    RootInputs in;
    // Two candidates share the id, so the order of the list decides: "first" wins over "second".
    in.displayCandidates = {candidate(Uuid::random(), "other"), candidate(id, "first"), candidate(id, "second")};
    EXPECT_FALSE(presentRoot(in).inspected) << "no id, no inspector";
    in.inspectedCandidateID = id;
    ASSERT_TRUE(presentRoot(in).inspected);
    EXPECT_EQ(presentRoot(in).inspected->displayName, "first");
    // An id that matches nothing, as when its candidate has left the list, must not leave an empty
    // sheet due.
    in.inspectedCandidateID = Uuid::random();
    EXPECT_FALSE(presentRoot(in).inspected);
    EXPECT_TRUE(presentRoot(in).dueSheets.empty());
}

TEST(RootPresentation, WhenSeveralSheetsFallDueTheWelcomeComesFirstThenTheReviewThenTheInspector) {
    const Uuid id = Uuid::random();
    RootInputs in;
    in.showOnboarding = true;
    in.reviewPlan = plan();
    in.inspectedCandidateID = id;
    in.displayCandidates = {candidate(id, "item")};
    EXPECT_EQ(presentRoot(in).dueSheets,
              (std::vector<RootSheet>{RootSheet::welcome, RootSheet::review, RootSheet::inspector}));
    // Dropping the front sheet moves the others up without changing their order.
    in.showOnboarding = false;
    EXPECT_EQ(presentRoot(in).dueSheets, (std::vector<RootSheet>{RootSheet::review, RootSheet::inspector}));
    in.reviewPlan.reset();
    EXPECT_EQ(presentRoot(in).dueSheets, (std::vector<RootSheet>{RootSheet::inspector}));
}

TEST(RootPresentation, TheBarNeverGetsANaNOrAShareOutsideZeroToOne) {
    // NaN needs a case of its own, since it compares false with both bounds and a plain clamp can
    // let it through. Infinity does compare, so it ends at 1.0 just as 1.7 does.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(shownFraction(std::nullopt), std::nullopt);
    EXPECT_EQ(shownFraction(nan), std::nullopt);
    EXPECT_EQ(shownFraction(-0.5), 0.0);
    EXPECT_EQ(shownFraction(1.7), 1.0);
    EXPECT_EQ(shownFraction(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(shownFraction(0.25), 0.25);
}

TEST(RootPresentation, OnlyTheEmptyingOfTheTrashBringsTheFileManagerForwardInsteadOfStopping) {
    for (CleanupActivity a : {CleanupActivity::executing, CleanupActivity::restoring, CleanupActivity::purging})
        EXPECT_EQ(activityButtonAction(a), ActivityButtonAction::stopCleanup);
    EXPECT_EQ(activityButtonAction(CleanupActivity::emptyingTrash), ActivityButtonAction::showTrashInFileManager);
}

}  // namespace
}  // namespace dravik
