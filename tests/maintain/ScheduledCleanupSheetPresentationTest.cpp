#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/SharedFormatters.h"
#include "maintain/ScheduledCleanupSheetPresentation.h"

namespace dravik {
namespace {

const Date kNow = Date::since1970(1'800'000'000);

MaintainProposal proposal(std::vector<std::string> paths) {
    MaintainProposal p;
    p.id = Uuid::random();
    p.scheduledFor = kNow;
    for (auto& path : paths) p.items.push_back({std::move(path), ScanCategory::logs, 1'000'000, {}, {}});
    return p;
}

TEST(ScheduledCleanupSheetPresentation, ListHeightGrowsPerItemUpToACap) {
    for (const auto& [count, height] : std::vector<std::pair<std::size_t, int>>{
             {0, 12}, {1, 74}, {5, 322}, {6, 384}, {10'000, 384}, {SIZE_MAX, 384}})
        EXPECT_EQ(scheduledCleanupListHeight(count), height) << count;
}

TEST(ScheduledCleanupSheetPresentation, RowsNameAndPlaceEachItem) {
    ScanSnapshot scan;
    ScanCandidate named;
    named.path = "/home/user/Library/Logs/App";
    named.displayName = "App logs";
    scan.candidates = {named};
    const auto p = ScheduledCleanupSheetPresentation::make(
        proposal({"/home/user/Library/Logs/App", "/home/user", "/home/user2/old.log", "/var/log/x.log"}), scan,
        "/home/user");
    ASSERT_EQ(p.rows.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected{{"App logs", "~/Library/Logs/App"},
                                                                    {"user", "~"},
                                                                    {"old.log", "/home/user2/old.log"},
                                                                    {"x.log", "/var/log/x.log"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.rows[i].name, expected[i].first) << i;
        EXPECT_EQ(p.rows[i].displayPath, expected[i].second) << i;
        EXPECT_EQ(p.rows[i].size, "1 MB");
        EXPECT_EQ(p.rows[i].symbol, "doc.text.magnifyingglass");
    }
    EXPECT_EQ(p.rows[2].path, "/home/user2/old.log");
    EXPECT_EQ(p.total, "4 MB");
    EXPECT_EQ(p.summary, "4 items scheduled for Jan 15, 2027, 8:00\u202FAM");
    EXPECT_EQ(p.listHeight, 260);
}

TEST(ScheduledCleanupSheetPresentation, OneItemAndSaturatingTotal) {
    auto one = proposal({"/a"});
    one.items[0].expectedSize = INT64_MAX;
    one.items.push_back(one.items[0]);
    auto p = ScheduledCleanupSheetPresentation::make(one, ScanSnapshot{}, "/home/user");
    EXPECT_TRUE(p.summary.starts_with("2 items scheduled for "));
    EXPECT_EQ(p.total, SharedFormatters::shared().bytes(INT64_MAX));
    one.items.pop_back();
    p = ScheduledCleanupSheetPresentation::make(one, ScanSnapshot{}, "/home/user");
    EXPECT_TRUE(p.summary.starts_with("1 item scheduled for "));
}

}  // namespace
}  // namespace dravik
