/*
 * Checks the texts and sizes that the scheduled cleanup sheet derives from a proposal: list
 * height, summary, total and the fields of a row. make() covers the sheet as a whole, while
 * names() builds a lookup from the scan that row() then uses for one item at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SharedFormatters.h"
#include "maintain/ScheduledCleanupSheetPresentation.h"

namespace dravik {
namespace {

const Date kNow = Date::since1970(1'800'000'000);

// Gives each item 1'000'000 bytes, so a total in MB equals the number of paths: four paths make "4
// MB".
MaintainProposal proposal(std::vector<std::string> paths) {
    MaintainProposal p;
    p.id = Uuid::random();
    p.scheduledFor = kNow;
    for (auto& path : paths) p.items.push_back({std::move(path), ScanCategory::logs, 1'000'000, {}, {}});
    return p;
}

TEST(ScheduledCleanupSheetPresentation, ListHeightGrowsPerItemUpToACap) {
    // The height is 12 plus 62 per item: 12 + 5 * 62 = 322, and six items reach the cap of 384.
    // SIZE_MAX would wrap around if the count were multiplied before it is capped.
    for (const auto& [count, height] : std::vector<std::pair<std::size_t, int>>{
             {0, 12}, {1, 74}, {5, 322}, {6, 384}, {10'000, 384}, {SIZE_MAX, 384}})
        EXPECT_EQ(scheduledCleanupListHeight(count), height) << count;
}

TEST(ScheduledCleanupSheetPresentation, RowsNameAndPlaceEachItem) {
    ScanSnapshot scan;
    ScanCandidate named;
    named.path = "/home/user/Library/Logs/App";
    named.displayName = "App logs";
    ScanCandidate later = named;  // the first candidate of a path names it
    later.displayName = "Later logs";
    ScanCandidate other;
    other.path = "/home/user/Library/Logs/Other";
    other.displayName = "Not scheduled";
    // The unrelated candidate comes first, so a lookup by position instead of by path would give
    // the wrong name.
    scan.candidates = {other, named, later};
    const auto scheduled =
        proposal({"/home/user/Library/Logs/App", "/home/user", "/home/user2/old.log", "/var/log/x.log"});
    const auto p = ScheduledCleanupSheetPresentation::make(scheduled);
    const auto names = ScheduledCleanupSheetPresentation::names(scheduled.items, scan);
    // Items without a candidate take the last part of their path as name. "/home/user2/old.log"
    // begins with the text of the home folder but lies outside it, so it must keep its full path;
    // the home folder itself becomes a bare "~".
    const std::vector<std::pair<std::string, std::string>> expected{{"App logs", "~/Library/Logs/App"},
                                                                    {"user", "~"},
                                                                    {"old.log", "/home/user2/old.log"},
                                                                    {"x.log", "/var/log/x.log"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto row = ScheduledCleanupSheetPresentation::row(scheduled.items[i], names, "/home/user");
        EXPECT_EQ(row.name, expected[i].first) << i;
        EXPECT_EQ(row.displayPath, expected[i].second) << i;
        EXPECT_EQ(row.path, scheduled.items[i].path) << i;
        EXPECT_EQ(row.size, "1 MB");
        EXPECT_EQ(row.symbol, "doc.text.magnifyingglass");
    }
    EXPECT_EQ(p.proposalID, scheduled.id);
    EXPECT_EQ(p.total, "4 MB");
    // kNow is 08:00 in UTC, so the text relies on the formatter using that offset. The character
    // before AM is a narrow no-break space, not a plain one.
    EXPECT_EQ(p.summary, "4 items scheduled for Jan 15, 2027, 8:00\u202FAM");
    EXPECT_EQ(p.listHeight, 260);
}

TEST(ScheduledCleanupSheetPresentation, OneItemAndSaturatingTotal) {
    auto one = proposal({"/a"});
    // Two items of INT64_MAX would overflow a signed 64-bit sum, so the total has to stop at
    // INT64_MAX.
    one.items[0].expectedSize = INT64_MAX;
    one.items.push_back(one.items[0]);
    auto p = ScheduledCleanupSheetPresentation::make(one);
    EXPECT_TRUE(p.summary.starts_with("2 items scheduled for "));
    EXPECT_EQ(p.total, SharedFormatters::shared().bytes(INT64_MAX));
    one.items.pop_back();
    p = ScheduledCleanupSheetPresentation::make(one);
    EXPECT_TRUE(p.summary.starts_with("1 item scheduled for "));
}

}  // namespace
}  // namespace dravik
