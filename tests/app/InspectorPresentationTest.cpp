/*
 * Checks, by tables of cases, what the inspector shows for one scan candidate: its evidence rows,
 * its buttons and its descriptive text. Each case starts from the same candidate made by item,
 * changes just the fields under test and passes the result to displayedEvidence or
 * presentInspector. Both get the current time as an argument, so no result depends on the clock.
 */
#include <gtest/gtest.h>

#include "app/InspectorPresentation.h"

namespace dravik {
namespace {

// A fixed present; ages in the tables are offsets from it, so kNow - 30 is a change 30 seconds
// ago.
const Date kNow = Date::since1970(1'800'000'000.0);

// Safety, recovery, state, evidence and modification date are left at their defaults here; a test
// whose result depends on one of them sets it itself.
ScanCandidate item() {
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = ScanCategory::logs;
    c.displayName = "diagnostics.log";
    c.redactedPath = "~/Library/Logs/diagnostics.log";
    c.size = 2'400'000;
    c.reason = "Old logs.";
    c.impact = "Nothing you use.";
    return c;
}

// Three rules are covered. A size row is dropped, a pick made on the map is reworded, and an age
// is worked out from modifiedAt when there is one, so a stored "2 days ago" becomes "just now" for
// a change 30 seconds old. Other rows pass through unchanged.
TEST(InspectorEvidence, ShowsEvidenceAsAPersonReadsIt) {
    struct Row {
        const char* name;
        std::vector<CandidateEvidence> stored;
        std::optional<Date> modifiedAt;
        std::vector<CandidateEvidence> shown;
    };
    const Row rows[] = {
        {"a pick on the map", {{"Picked", "By you, on the storage map"}}, std::nullopt, {{"Added", "By you"}}},
        {"another pick value", {{"Picked", "By an agent"}}, std::nullopt, {{"Picked", "By an agent"}}},
        {"size only", {{"Size", "2.4 MB"}}, std::nullopt, {}},
        {"size dropped, order kept",
         {{"Items", "3"}, {"Size", "2.4 MB"}, {"Owner", "Mail"}},
         std::nullopt,
         {{"Items", "3"}, {"Owner", "Mail"}}},
        {"changed 30 s ago", {{"Last changed", "2 days ago"}}, kNow - 30, {{"Last changed", "just now"}}},
        {"an age with a date", {{"Age", "old"}}, kNow - 30, {{"Age", "just now"}}},
        {"no date keeps the stored value", {{"Last changed", "2 days ago"}}, std::nullopt,
         {{"Last changed", "2 days ago"}}},
    };
    for (const Row& row : rows) {
        ScanCandidate c = item();
        c.evidence = row.stored;
        c.modifiedAt = row.modifiedAt;
        // Compares the whole vectors, so the order of the remaining rows counts as well as their
        // text.
        EXPECT_EQ(displayedEvidence(c, kNow), row.shown) << row.name;
    }
}

// An available item that can go to the Trash and is not protected gets an add button, or a remove
// button beside "Done" once it is in the plan. In the other cases "Done" stands alone, even when
// the item is still in the plan.
TEST(InspectorPresentation, ButtonsFollowThePageTheCandidateAndTheCurrentList) {
    struct Row {
        const char* name;
        AppSection section;
        SafetyLevel safety;
        RecoveryMethod recovery;
        CandidateState state;
        bool inPlan;
        // Empty means that no plain button is expected at all, not one without a title.
        std::optional<std::string> plain;
        std::string prominent;
        // False only for the protected row: a missing or locked item can still be kept.
        bool keepEnabled;
    };
    using S = SafetyLevel;
    using R = RecoveryMethod;
    using C = CandidateState;
    // The page decides the wording: Make Room speaks of a plan, while Clean and Explore speak of a
    // cleanup.
    const Row rows[] = {
        {"protected", AppSection::clean, S::protected_, R::trash, C::available, false, {}, "Done", false},
        {"not in the Trash", AppSection::clean, S::safe, R::none, C::available, true, {}, "Done", true},
        {"changed, still selected", AppSection::clean, S::safe, R::trash, C::changed, true, {}, "Done", true},
        {"missing", AppSection::overview, S::review, R::trash, C::missing, false, {}, "Done", true},
        {"locked", AppSection::clean, S::safe, R::trash, C::locked, false, {}, "Done", true},
        {"permission denied", AppSection::clean, S::safe, R::trash, C::permissionDenied, false, {}, "Done", true},
        {"clean, not selected", AppSection::clean, S::safe, R::trash, C::available, false, {}, "Add to cleanup",
         true},
        {"clean, selected", AppSection::clean, S::review, R::trash, C::available, true, "Remove from cleanup", "Done",
         true},
        {"make room, planned", AppSection::makeRoom, S::safe, R::trash, C::available, true, "Remove from plan", "Done",
         true},
        {"make room, not planned", AppSection::makeRoom, S::review, R::trash, C::available, false, {}, "Add to plan",
         true},
        {"explore, not selected", AppSection::explore, S::safe, R::trash, C::available, false, {}, "Add to cleanup",
         true},
    };
    for (const Row& row : rows) {
        ScanCandidate c = item();
        c.safety = row.safety;
        c.recovery = row.recovery;
        c.state = row.state;
        const InspectorPresentation p =
            presentInspector(c, {.section = row.section, .isInPlan = row.inPlan, .volumeName = "Data", .now = kNow});
        // Reduces the optional button to its optional title, so a missing button and a wrong title
        // both fail in one comparison.
        EXPECT_EQ(p.plain ? std::optional(p.plain->title) : std::nullopt, row.plain) << row.name;
        EXPECT_EQ(p.prominent.title, row.prominent) << row.name;
        // The symbol follows from the title: "Add to plan" expects a plus, "Done" expects none.
        EXPECT_EQ(p.prominent.symbol, row.prominent.starts_with("Add") ? "plus" : "") << row.name;
        // An ASSERT, because the lines below index both elements.
        ASSERT_EQ(p.secondary.size(), 2u);
        EXPECT_EQ(p.secondary[0].title, "Keep this");
        EXPECT_EQ(p.secondary[0].enabled, row.keepEnabled) << row.name;
        EXPECT_EQ(p.secondary[1].title, "Show in Files");
        // Holds for every row, the missing and the locked item included.
        EXPECT_TRUE(p.secondary[1].enabled) << row.name;
    }
}

// Follows each field to its place: the volume name and category form the caption, 2,400,000 bytes
// become "2.4 MB", and reason and impact become the two titled sections in that order.
TEST(InspectorPresentation, TheHeaderAndBodyDescribeTheCandidate) {
    ScanCandidate c = item();
    // The size already stands in the header, so this single row must leave the evidence empty.
    c.evidence = {{"Size", "2.4 MB"}};
    const InspectorPresentation p =
        presentInspector(c, {.section = AppSection::clean, .isInPlan = false, .volumeName = "Data", .now = kNow});
    EXPECT_EQ(p.caption, "Data · Logs and diagnostics");
    EXPECT_EQ(p.symbol, "doc.text.magnifyingglass");
    EXPECT_EQ(p.size, "2.4 MB");
    EXPECT_EQ(p.sections, (std::vector<InspectorSection>{{"Why Dravik found it", "Old logs."},
                                                         {"What changes", "Nothing you use."}}));
    EXPECT_TRUE(p.evidence.empty()) << "no Evidence block for a size row alone";
    EXPECT_EQ(p.location, "~/Library/Logs/diagnostics.log");
}

}  // namespace
}  // namespace dravik
