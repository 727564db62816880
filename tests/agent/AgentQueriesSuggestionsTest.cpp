/*
 * Checks how saved scans, cleanup receipts and proposals become the JSON replies given to an
 * agent. The scan and receipt tests first write files through the fixture, then call AgentQueries
 * on source() and compare single keys of the reply, or the exact text of a refusal. Scans are all
 * written under one volume id, so a later write in the same test replaces the earlier scan. The
 * proposal test needs no files and hands a record straight to proposalJSON. Details with nothing
 * to report are left out of a reply, which is why several checks are for a missing key.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "AgentQueriesFixture.h"
#include "AgentTestSupport.h"
#include "agent/AgentProposal.h"
#include "agent/AgentQueries.h"
#include "core/ScanCandidate.h"
#include "core/StableToken.h"

namespace dravik {
namespace {

using test::toolError;
constexpr std::int64_t GB = 1'000'000'000;

// Builds an item that passes the default filters, because state and recovery keep their defaults;
// tests change one of those to have it dropped. The display name is the last path component, so
// "/c/a" gives "a". A path without a slash would be used whole, since npos + 1 wraps to 0. The
// random id never shows up in the expected replies, whose ids are made from a group name and the
// path.
ScanCandidate candidate(const std::string& path, std::int64_t size, SafetyLevel safety = SafetyLevel::safe,
                        ScanCategory category = ScanCategory::caches) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.category = category;
    c.displayName = path.substr(path.rfind('/') + 1);
    c.path = path;
    c.size = size;
    c.itemCount = 1;
    c.safety = safety;
    c.reason = "Rebuilt when needed.";
    c.impact = "Apps may start slower once.";
    return c;
}

class AgentQueriesSuggestions : public test::AgentQueriesTest {
protected:
    // Saves a scan that finished ageSeconds ago, one hour by default and so well short of stale.
    // The trash category is marked as skipped in every scan, which is where the skipped_categories
    // value in the replies comes from.
    void writeCandidates(std::vector<ScanCandidate> candidates, double ageSeconds = 3'600,
                         ScanStatus status = ScanStatus::ready) {
        ScanSnapshot scan;
        scan.id = Uuid::random();
        scan.status = status;
        // Floored to a whole second, so the real age can exceed ageSeconds by up to a second.
        // Tests close to a limit have to leave room for that.
        scan.completedAt = Date::since1970(std::floor(Date::now().timeIntervalSince1970()) - ageSeconds);
        scan.startedAt = scan.completedAt - 10;
        scan.candidates = std::move(candidates);
        scan.skippedCategories = {ScanCategory::trash};
        writeScan(scan, "startup-id");
    }

    // Keeps the reply's order, so one comparison checks both which items were listed and how they
    // were sorted.
    static std::vector<std::string> paths(const Json& reply) {
        std::vector<std::string> out;
        for (const auto& item : reply["items"]) out.push_back(item["path"]);
        return out;
    }
};

TEST_F(AgentQueriesSuggestions, FiltersAndOrdersTheSavedScan) {
    // The three largest items must all be dropped, each for a different reason: protected, changed
    // since the scan, and no way to recover it. Were one let through, it would lead the list and
    // raise the total.
    auto odd = candidate("/c/protected", 90 * GB, SafetyLevel::protected_);
    auto moved = candidate("/c/changed", 80 * GB);
    moved.state = CandidateState::changed;
    auto kept = candidate("/c/not-trash", 70 * GB);
    kept.recovery = RecoveryMethod::none;
    auto folder = candidate("/c/target", 3 * GB, SafetyLevel::review, ScanCategory::developer);
    // An empty selection is enough to make the item part_of_folder, and its id then starts with
    // "old-build-copies" instead of the category.
    folder.selection = CandidateSelection{};
    folder.itemCount = 2;
    folder.modifiedAt = Date::since1970(1'800'000'000.0);
    // "Keeps" appears twice on purpose: the reply has room for one value and must take the first.
    folder.evidence = {{"Used by", "rusty"}, {"Keeps", "1 build of each crate"}, {"Keeps", "second"}};
    writeCandidates({odd, moved, kept, candidate("/c/b", 1 * GB), candidate("/c/a", 2 * GB), candidate("/c/same", 1 * GB),
                     folder});

    Json reply = AgentQueries::cleanupSuggestions(source(), {});
    SCOPED_TRACE(reply.dump());
    // Largest first: 3, 2, 1 and 1 GB, which makes the total of 7.0 GB. The two equal items come
    // out as b, then same, the order in which they were written.
    EXPECT_EQ(paths(reply), (std::vector<std::string>{"/c/target", "/c/a", "/c/b", "/c/same"}));
    EXPECT_EQ(reply["volume"], "Computer");
    EXPECT_EQ(reply["scan_status"], "ready");
    EXPECT_EQ(reply["count"], 4);
    EXPECT_EQ(reply["total"], "7.0 GB");
    EXPECT_EQ(reply["skipped_categories"], Json::array({"trash"}));
    EXPECT_FALSE(reply.contains("stale"));
    const Json& target = reply["items"][0];
    EXPECT_EQ(target["id"], "old-build-copies:/c/target");
    EXPECT_EQ(target["files"], 2);
    // Only the length is checked, ten characters as in "2027-01-15", so a date without a time
    // passes whatever the day is.
    EXPECT_EQ(target["last_changed"].get<std::string>().size(), 10u);
    EXPECT_EQ(target["part_of_folder"], true);
    EXPECT_EQ(target["keeps"], "1 build of each crate");
    EXPECT_EQ(target["used_by"], "rusty");
    EXPECT_EQ(target["safety"], "review");
    // This item has an itemCount of 1, and a single file gets no "files" key.
    EXPECT_FALSE(reply["items"][1].contains("files"));
    EXPECT_EQ(reply["items"][1]["id"], "caches:/c/a");

    // The filters combine. The category removes the developer folder, and a minimum one byte above
    // 1 GB removes both 1 GB items, leaving the 2 GB one.
    reply = AgentQueries::cleanupSuggestions(source(), {.category = "caches", .safety = "safe", .minimumBytes = GB + 1});
    EXPECT_EQ(paths(reply), (std::vector<std::string>{"/c/a"}));
    // The limit cuts the item list only after filtering, and the note counts the rest: 4 matches
    // less 2 shown leaves "2 more".
    reply = AgentQueries::cleanupSuggestions(source(), {.limit = 2});
    EXPECT_EQ(reply["items"].size(), 2u);
    EXPECT_EQ(reply["more"], "2 more; raise limit or filter by category.");
}

// With a goal, items are taken until their sum reaches it, safe ones before review ones and larger
// before smaller within each group. For 25 GB that is 20, then 10, making 30, so the 30 GB review
// item isn't needed although it alone would do.
TEST_F(AgentQueriesSuggestions, GoalPicksSafeItemsFirst) {
    writeCandidates({candidate("/r", 30 * GB, SafetyLevel::review), candidate("/s10", 10 * GB), candidate("/s20", 20 * GB)});
    Json reply = AgentQueries::cleanupSuggestions(source(), {.goalBytes = 25 * GB});
    EXPECT_EQ(paths(reply), (std::vector<std::string>{"/s20", "/s10"}));
    EXPECT_EQ(reply["goal"], "25.0 GB");
    EXPECT_EQ(reply["goal_met"], true);
    EXPECT_EQ(reply["count"], 2);

    // The safety filter applies before picking, so the review item is now the only choice.
    reply = AgentQueries::cleanupSuggestions(source(), {.safety = "review", .goalBytes = 25 * GB});
    EXPECT_EQ(paths(reply), (std::vector<std::string>{"/r"}));

    // All three items add up to 60 GB. A goal out of reach still lists everything, with the review
    // item last despite being the largest.
    reply = AgentQueries::cleanupSuggestions(source(), {.goalBytes = 100 * GB});
    EXPECT_EQ(paths(reply), (std::vector<std::string>{"/s20", "/s10", "/r"}));
    EXPECT_EQ(reply["goal_met"], false);

    // A goal of zero is a real goal, met by an empty list, and isn't treated as if no goal were
    // given.
    reply = AgentQueries::cleanupSuggestions(source(), {.goalBytes = 0});
    EXPECT_EQ(reply["count"], 0);
    EXPECT_EQ(reply["goal_met"], true);
}

TEST_F(AgentQueriesSuggestions, StaleAfterADayUnlessNeverScanned) {
    // The limit is 86,400 seconds. The fresh case stays ten seconds below it because the clock
    // runs on between writing and asking, while the stale case can only grow older. A scan marked
    // neverScanned isn't called stale at any age, here over ten days.
    const struct {
        double age;
        ScanStatus status;
        bool stale;
    } cases[] = {{86'401, ScanStatus::ready, true}, {86'390, ScanStatus::ready, false}, {900'000, ScanStatus::neverScanned, false}};
    for (const auto& c : cases) {
        writeCandidates({}, c.age, c.status);
        EXPECT_EQ(AgentQueries::cleanupSuggestions(source(), {}).contains("stale"), c.stale) << c.age;
    }
}

TEST_F(AgentQueriesSuggestions, RefusalsInTheirOrder) {
    // The safety value is wrong too, but the missing scan is reported first: filters are looked at
    // only once there is a scan to filter.
    EXPECT_EQ(toolError([&] { AgentQueries::cleanupSuggestions(source(), {.volumeName = "Backup", .safety = "x"}); }),
              "Dravik hasn't scanned Backup for cleanup yet. Call cleanup_suggestions with refresh: true.");
    EXPECT_EQ(toolError([&] { AgentQueries::cleanupSuggestions(source(), {.volumeName = "Nope"}); }),
              "No connected disk is called Nope. Connected: Computer, Backup.");
    // The name is built from the same volume id that writeCandidates uses, so this is the file the
    // query reads. Cut-off JSON gives the same refusal as no scan at all, not a parse error.
    writeFile("last-scan-" + stableToken("startup-id") + ".json", "{\"truncated\": ");
    EXPECT_EQ(toolError([&] { AgentQueries::cleanupSuggestions(source(), {}); }),
              "Dravik hasn't scanned Computer for cleanup yet. Call cleanup_suggestions with refresh: true.");
    writeCandidates({});
    // Both filters are wrong, and category is reported first. Its names are case-sensitive, so
    // "Caches" is refused.
    EXPECT_EQ(toolError([&] { AgentQueries::cleanupSuggestions(source(), {.category = "Caches", .safety = "x"}); }),
              "category must be one of caches, logs, installers, trash, leftovers, largeFiles, developer.");
    EXPECT_EQ(toolError([&] { AgentQueries::cleanupSuggestions(source(), {.safety = "x"}); }),
              "safety must be safe, review or all.");
}

TEST_F(AgentQueriesSuggestions, ReceiptsNewestFirstWithWhatIsStillInTheTrash) {
    CleanupRecord older;
    older.id = Uuid::random();
    older.completedAt = now - 7'200;
    older.origin = CleanupOrigin::makeRoom;
    older.volumeName = "Backup";
    older.movedBytes = 3 * GB;
    older.movedItemCount = 30;
    older.recoveryState = RecoveryState::available;
    // Thirty items of 100 MB match the 3 GB moved and exceed the 25 that a receipt lists, leaving
    // 5 for in_trash_more.
    for (int i = 0; i < 30; ++i) {
        RecoveryItem item;
        item.id = Uuid::random();
        item.originalPath = "/c/item" + std::to_string(i);
        item.size = 100'000'000;
        if (i == 0) {
            // An item with mergesInto is listed under that path, "/c", and not under its original
            // "/c/item0".
            item.mergesInto = "/c";
            item.contentsSummary = "3 files";
        }
        older.recoveryItems.push_back(item);
    }
    older.failures = {{Uuid::random(), "Busy.log", "It is open in another app."}};
    CleanupRecord gone;
    gone.id = Uuid::random();
    gone.completedAt = now - 60;
    gone.permanentlyRemovedItemCount = 2;
    gone.permanentlyRemovedBytes = 5'000;
    gone.restoredItemCount = 1;
    // Written oldest first, so the reply has to sort by completion time to put the newer one on
    // top.
    writeReceipts({older, gone});

    const Json reply = AgentQueries::cleanupReceipts(source(), 50);
    SCOPED_TRACE(reply.dump());
    EXPECT_EQ(reply["count"], 2);
    const Json& first = reply["receipts"][0];
    EXPECT_EQ(first["receipt_id"], gone.id.string());
    EXPECT_EQ(first["kind"], "Reviewed cleanup");
    EXPECT_EQ(first["recovery"], "unavailable");
    EXPECT_EQ(first["deleted_for_good_items"], 2);
    EXPECT_EQ(first["deleted_for_good"], "5.0 KB");
    EXPECT_EQ(first["deleted_for_good_note"], "Deleted for good, so these can't be restored.");
    EXPECT_EQ(first["restored_items"], 1);
    EXPECT_FALSE(first.contains("in_trash"));
    EXPECT_FALSE(first.contains("volume"));
    const Json& second = reply["receipts"][1];
    EXPECT_EQ(second["kind"], "Make Room");
    EXPECT_EQ(second["volume"], "Backup");
    EXPECT_EQ(second["in_trash"].size(), 25u);
    EXPECT_EQ(second["in_trash"][0], (Json{{"path", "/c"}, {"size", "100 MB"}, {"contents", "3 files"}}));
    EXPECT_EQ(second["in_trash_more"], 5);
    EXPECT_EQ(second["skipped"], Json::array({"Busy.log: It is open in another app."}));
    EXPECT_EQ(AgentQueries::cleanupReceipts(source(), 1)["receipts"].size(), 1u);

    // An unreadable history reads as an empty one, unlike an unreadable scan, which is refused.
    writeFile("cleanup-history.json", "not json");
    EXPECT_EQ(AgentQueries::cleanupReceipts(source(), 50), (Json{{"receipts", Json::array()}, {"count", 0}}));
}

TEST(AgentQueriesProposalReport, NextStepByState) {
    using State = AgentProposal::State;
    // A null next means the key must be missing, as there is nothing left to wait for in a
    // finished state.
    const struct {
        State state;
        const char* next;
    } cases[] = {
        {State::queued, "Queued behind another review. Follow it with cleanup_status and wait_seconds; it opens by itself."},
        {State::moving, "Waiting for the person to review it in Dravik. Follow it with cleanup_status and wait_seconds."},
        {State::scanning, "Waiting for the person to review it in Dravik. Follow it with cleanup_status and wait_seconds."},
        {State::completed, nullptr},
        {State::interrupted, nullptr},
    };
    for (const auto& c : cases) {
        const Json j = AgentQueries::proposalJSON(test::makeProposal(c.state));
        if (c.next)
            EXPECT_EQ(j["next"], c.next);
        else
            EXPECT_FALSE(j.contains("next"));
    }

    AgentProposal p = test::makeProposal(State::completed);
    p.volumeName = "Computer";
    p.included = {{"/c/a", "a", 1'500, "safe", "caches"}};
    p.skipped = {{"/etc", "Protected by the system."}};
    // Present but empty, which must still leave "failed" out of the reply.
    p.failures = std::vector<AgentProposal::Skipped>{};
    p.receiptID = Uuid::random();
    p.movedBytes = 1'500;
    p.movedItemCount = 1;
    // An explicit false is left out as well; only the byte goal appears among what was asked for.
    p.freeSpaceNow = false;
    p.requestedFreeUpBytes = GB;
    const Json j = AgentQueries::proposalJSON(p);
    EXPECT_EQ(j["proposal_id"], p.id.string());
    EXPECT_EQ(j["state"], "completed");
    EXPECT_EQ(j["updated_at"], p.updatedAt.iso8601());
    // The item's name and category stay out of the reply, and 1,500 bytes print in decimal units
    // as "1.5 KB".
    EXPECT_EQ(j["in_review"], Json::array({{{"path", "/c/a"}, {"size", "1.5 KB"}, {"safety", "safe"}}}));
    EXPECT_EQ(j["not_included"], Json::array({{{"path", "/etc"}, {"reason", "Protected by the system."}}}));
    EXPECT_EQ(j["free_up_asked"], "1.0 GB");
    EXPECT_EQ(j["moved_items"], 1);
    EXPECT_FALSE(j.contains("failed"));
    EXPECT_FALSE(j.contains("free_space_now_asked"));
    EXPECT_FALSE(j.contains("queue_position"));
}

}  // namespace
}  // namespace dravik
