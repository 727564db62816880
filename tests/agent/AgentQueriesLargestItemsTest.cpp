/*
 * Checks the queries that tell how big things are: largestItems, which answers from a saved map,
 * folder, which looks up a path in a recorded folder tree, and measurePaths, which measures the
 * real disk. The map tests write a cache first and never create the mapped folders, while the
 * measuring tests create real files, links and a pipe. Time limits are tested with a clock that
 * moves when read, so the number of clock reads decides where the work stops and no test has to
 * wait. Glob expansion, which has limits of its own, is checked at the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

#include "AgentQueriesFixture.h"
#include "agent/AgentQueries.h"
#include "core/ScanCandidate.h"
#include "platform/Glob.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

using test::toolError;

// A clock that moves on by `step` seconds each time it is read.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(double step) : m_step(step) {}
    Date now() const override {
        // Returns the time before moving on, so the first read gives the start time itself. With a
        // step of 20 the reads are 0, 20, 40 and 60 seconds after it.
        const Date at = m_now;
        m_now = m_now + m_step;
        return at;
    }
    std::uint64_t continuousNanoseconds() const override { return 0; }
    bool sleepUntil(std::uint64_t, std::stop_token) override { return true; }

private:
    double m_step;
    // Mutable because now() is const in the interface, yet each read has to advance the time.
    mutable Date m_now = test::kQueryNow;
};

class AgentQueriesLargestItems : public test::AgentQueriesTest {
protected:
    // A map of the external volume: "Projects" with `children` folders
    // (child 0 the largest), a pseudo-node and a cleanup candidate.
    void writeMap(int children, DiskMapAccessLevel access = DiskMapAccessLevel::full) {
        const std::string root = external.mountPath;
        std::vector<DiskMapNode> kids;
        std::int64_t sum = 0;
        for (int i = 0; i < children; ++i) {
            // Sizes fall by 1 MB per child: three children give p100 = 3 MB, p101 = 2 MB and p102
            // = 1 MB. Counting from 100 keeps the names the same length.
            kids.push_back(node(root + "/Projects/p" + std::to_string(100 + i), 1'000'000 * (children - i)));
            sum += kids.back().size;
        }
        DiskMapNode cache = node(root + "/cache", 5'000);
        auto candidate = std::make_shared<ScanCandidate>();
        candidate->category = ScanCategory::developer;
        candidate->safety = SafetyLevel::review;
        cache.candidate = candidate;
        // Its path lies outside the mount path, as it stands for space that is no folder. The name
        // is set by hand because node() would take "snapshots" from the path.
        DiskMapNode hidden = node("disk://hidden/snapshots", 7'000);
        hidden.name = "Snapshots";
        DiskMapNode projects = node(root + "/Projects", sum, std::move(kids));
        // The key has to equal the fallback identity in source(), or the query won't find the map.
        // The 12,000 added to the sum is the 7,000 of the pseudo-node and the 5,000 of the cache.
        writeMapCache("uuid:" + root,
                      node(root, sum + 12'000, {std::move(projects), std::move(hidden), std::move(cache)}), now - 60,
                      access);
    }
};

TEST_F(AgentQueriesLargestItems, ListsTheLargestChildrenWithKindsAndCleanupInfo) {
    writeMap(3, DiskMapAccessLevel::limited);
    // The extra "/./" checks that the path is cleaned before the lookup; the reply gives it back
    // without it.
    const Json reply = AgentQueries::largestItems(source(), external.mountPath + "/./", 20);
    SCOPED_TRACE(reply.dump());
    EXPECT_EQ(reply["volume"], "Backup");
    EXPECT_EQ(reply["map_at"], (now - 60).iso8601());
    EXPECT_EQ(reply["map_finished"], true);
    EXPECT_EQ(reply["map_access"], "limited: some protected folders were not readable, so totals are low");
    EXPECT_EQ(reply["path"], external.mountPath);
    EXPECT_EQ(reply["bytes"], 6'012'000);
    ASSERT_EQ(reply["items"].size(), 3u);
    EXPECT_EQ(reply["items"][0]["kind"], "folder");
    EXPECT_EQ(reply["items"][0]["path"], external.mountPath + "/Projects");
    // Compares the whole object, so a path or cleanup field on a pseudo-node would fail here.
    EXPECT_EQ(reply["items"][1], (Json{{"name", "Snapshots"}, {"size", "7.0 KB"}, {"bytes", 7'000}, {"kind", "system_space"}}));
    EXPECT_EQ(reply["items"][2]["kind"], "item");
    EXPECT_EQ(reply["items"][2]["cleanup"], (Json{{"category", "developer"}, {"safety", "review"}}));
    EXPECT_FALSE(reply.contains("more"));
    EXPECT_FALSE(reply.contains("note"));
}

TEST_F(AgentQueriesLargestItems, CutsToTheLimitAndNotesWhereTheMapStops) {
    writeMap(25);
    // The 25 children run from 25 MB down to 1 MB, so the limit of 20 leaves out the five
    // smallest.
    Json reply = AgentQueries::largestItems(source(), external.mountPath + "/Projects", 20);
    EXPECT_EQ(reply["items"].size(), 20u);
    EXPECT_EQ(reply["items"][0]["name"], "p100");
    EXPECT_EQ(reply["more"], "5 smaller items, 15.0 MB together");  // 5 + 4 + 3 + 2 + 1 MB
    EXPECT_FALSE(reply.contains("map_access"));

    // Below a leaf of the map, and a folder deleted since the map was made.
    reply = AgentQueries::largestItems(source(), external.mountPath + "/Projects/p101/src/deep", 20);
    EXPECT_EQ(reply["path"], external.mountPath + "/Projects/p101");
    EXPECT_EQ(reply["items"], Json::array());
    EXPECT_EQ(reply["note"], "The saved map stops at " + external.mountPath + "/Projects/p101. Use du or ls for deeper detail.");
    // Here the leaf itself is asked for and exists in the map alone, and the note is a different
    // one from that for a path below a leaf.
    reply = AgentQueries::largestItems(source(), external.mountPath + "/Projects/p102", 20);
    EXPECT_EQ(reply["note"], "The map holds no detail below this item.");
}

TEST_F(AgentQueriesLargestItems, Refusals) {
    EXPECT_EQ(toolError([&] { AgentQueries::largestItems(source(), external.mountPath, 20); }),
              "Dravik has no storage map of Backup yet. Open Dravik's Explore page once to map it.");
    // Without a path the query asks for "/", which the startup disk holds. That is why the same
    // call is refused below, once only the external disk is left.
    EXPECT_EQ(toolError([&] { AgentQueries::largestItems(source(), std::nullopt, 20); }),
              "Dravik has no storage map of Computer yet. Open Dravik's Explore page once to map it.");
    volumes = {external};
    EXPECT_EQ(toolError([&] { AgentQueries::largestItems(source(), std::nullopt, 20); }), "No connected disk holds /.");
    // "ext2" begins with the text of the mount path "ext" but is another folder, so matching must
    // go by whole path parts.
    EXPECT_EQ(toolError([&] { AgentQueries::largestItems(source(), external.mountPath + "2/x", 20); }),
              "No connected disk holds " + external.mountPath + "2/x.");
}

TEST(AgentQueriesFolderLookup, FindsExactPathsOnlyAlongTheirFolders) {
    // "/ab" sits beside "/a" to catch a lookup that descends by text prefix and gets lost in the
    // wrong branch.
    const StorageFolderSize tree{"r", "", "/", 10, {{"a", "a", "/a", 5, {{"ab", "b", "/a/b", 3, {}}}}, {"ab2", "ab", "/ab", 4, {}}}};
    // The result points into the given tree and is no copy, so the tree has to outlive it.
    EXPECT_EQ(AgentQueries::folder("/", tree), &tree);
    EXPECT_EQ(AgentQueries::folder("/a/b", tree)->id, "ab");
    EXPECT_EQ(AgentQueries::folder("/ab", tree)->id, "ab2");
    // The parent "/a" is recorded, yet the answer is null: this lookup does not fall back to the
    // nearest folder as largestItems does.
    EXPECT_EQ(AgentQueries::folder("/a/c", tree), nullptr);
    EXPECT_EQ(AgentQueries::folder("/abc", tree), nullptr);
}

class AgentQueriesMeasurePaths : public ::testing::Test {
protected:
    test::TempTree tree;
};

// Two files have two names each. The one shared by a and b counts once in the total and is freed,
// as both names are measured; the one in c also has a name outside the measured paths, so removing
// c would free nothing of it.
TEST_F(AgentQueriesMeasurePaths, CountsHardLinkedFilesOnceAndKeepsThoseWithANameOutside) {
    tree.makeAllocatedFile("a/shared", 1'048'576);
    tree.hardLink("a/shared", "b/shared");
    tree.makeAllocatedFile("c/kept", 2'097'152);
    tree.hardLink("c/kept", "outside/kept");
    const Json reply = AgentQueries::measurePaths({tree.path("a"), tree.path("b/"), tree.path("c")}, std::nullopt, 20, 60);
    SCOPED_TRACE(reply.dump());
    EXPECT_EQ(reply["count"], 3);
    EXPECT_EQ(reply["files"], 2);
    const std::int64_t total = reply["total_bytes"];
    const std::int64_t frees = reply["frees_if_removed_bytes"];
    // 1 MiB shared plus 2 MiB kept make 3,145,728 bytes. The 100,000 bytes of room allow for what
    // the folders themselves take up.
    EXPECT_GE(total, 3 * 1'048'576);
    EXPECT_LT(total, 3 * 1'048'576 + 100'000);
    EXPECT_EQ(total - frees, 2'097'152);  // kept alive by its name outside
    std::map<std::string, std::int64_t> own;
    for (const auto& item : reply["items"]) own[item["path"]] = item["bytes"];
    EXPECT_GE(own[tree.path("a")], 1'048'576);
    EXPECT_GE(own[tree.path("b")], 1'048'576);  // each item counts the file in its own size
    EXPECT_EQ(reply["items"][0]["path"], tree.path("c"));
    EXPECT_FALSE(reply.contains("not_found"));
    EXPECT_FALSE(reply.contains("stopped"));
}

// Five paths give three items: the first two are one folder written in two ways, then come the
// link and the pipe. The path with a zero byte inside ends in not_found.
TEST_F(AgentQueriesMeasurePaths, OddPathsAreMeasuredOnceExaminedOrNotFound) {
    const std::string home = Paths::home();
    tree.makeAllocatedFile("big", 4'194'304);
    tree.symlink(tree.path("big"), "link");
    tree.makeFifo("fifo");
    ::dravik::test::removeTree(home + "/measured");
    // This folder lies in the home folder, outside the temporary tree, so the test removes it
    // itself. It does so at the start as well, because a failed ASSERT skips the removal further
    // down.
    std::filesystem::create_directories(home + "/measured");
    const std::vector<std::string> paths{"~/measured", home + "//measured/", tree.path("link"), tree.path("fifo"),
                                         tree.path("a") + std::string(1, '\0') + "b"};
    const Json reply = AgentQueries::measurePaths(paths, std::nullopt, 20, 60);
    SCOPED_TRACE(reply.dump());
    EXPECT_EQ(reply["count"], 3);
    for (const auto& item : reply["items"]) EXPECT_LT(item["bytes"].get<std::int64_t>(), 1'000'000);  // the link as itself
    ASSERT_EQ(reply["not_found"].size(), 1u);
    EXPECT_EQ(reply["not_found"][0].get<std::string>().substr(0, tree.path("a").size()), tree.path("a"));
    ::dravik::test::removeTree(home + "/measured");

    std::vector<std::string> missing;
    // Of 25 missing paths the reply names 20, in the order given, so index 19 is gone19.
    for (int i = 0; i < 25; ++i) missing.push_back(tree.path("gone" + std::to_string(i)));
    const Json none = AgentQueries::measurePaths(missing, std::nullopt, 20, 60);
    EXPECT_EQ(none["count"], 0);
    EXPECT_EQ(none["not_found"].size(), 20u);
    EXPECT_EQ(none["not_found"][19], tree.path("gone19"));
}

TEST_F(AgentQueriesMeasurePaths, StopsWhenTheBudgetRunsOut) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(tree.writeFile("f" + std::to_string(i), "x"));
    // The deadline is 60 s after the first read. The three paths read at 20, 40 and 60 s are
    // measured, as 60 is not yet past it; the fourth read at 80 s stops the work and leaves 7 of
    // 10.
    SteppingClock clock(20);  // the deadline read, then one read per path
    const Json reply = AgentQueries::measurePaths(paths, std::nullopt, 2, 60, clock);
    EXPECT_EQ(reply["count"], 3);
    EXPECT_EQ(reply["items"].size(), 2u);
    EXPECT_EQ(reply["more"], "1 smaller items not listed");
    EXPECT_EQ(reply["stopped"], "Stopped after 60 s; 7 paths were not measured. Measure fewer at a time.");
}

TEST_F(AgentQueriesMeasurePaths, PatternsAreAbsoluteCappedAndBounded) {
    for (const char* bad : {"relative/*", "./x", ""})
        EXPECT_EQ(toolError([&] { AgentQueries::measurePaths({}, std::string(bad), 20, 60); }),
                  "pattern must be an absolute path pattern, e.g. /Users/me/Repos/*/target.");
    EXPECT_EQ(toolError([&] { AgentQueries::measurePaths({}, tree.path("none-*"), 20, 60); }),
              "Nothing matches " + tree.path("none-*") + ".");
    EXPECT_EQ(toolError([&] { AgentQueries::measurePaths({}, std::nullopt, 20, 60); }), "Give paths or a pattern.");

    // 2,500 files are more than the cap of 2,000 matches, so the count shows the cap and not the
    // folder.
    for (int i = 0; i < 2'500; ++i) tree.writeFile("many/f" + std::to_string(i), "");
    // The byte 0xff is not valid UTF-8, and nlohmann's dump() throws on such text. The reply must
    // hold the replacement character instead, which the checks below look for.
    tree.writeFile(std::string("odd/\xff.bin"), "data");
    Json reply = AgentQueries::measurePaths({tree.path("many/f1")}, tree.path("{many,odd}/*"), 200, 60);
    EXPECT_EQ(reply["count"], 2'000);  // the cap, the given path among them or not
    reply = AgentQueries::measurePaths({}, tree.path("o{dd,ther}/*"), 200, 60);
    EXPECT_EQ(reply["items"][0]["path"], tree.path("odd/\xEF\xBF\xBD.bin"));
    EXPECT_NO_THROW(reply.dump());

    // A brace bomb and a deep wildcard end at the deadline, which started
    // before the expansion.
    std::string bomb = tree.path("many/");
    // Forty pairs stand for 2^40 names, about 1.1 trillion, far too many to build before looking
    // at the clock.
    for (int i = 0; i < 40; ++i) bomb += "{a,b}";
    for (const std::string& pattern : {bomb, std::string("/*/*/*/*/*")}) {
        // A new clock for each pattern, so both start with a full budget. At 30 s a read, the
        // fourth read is past the 60 s deadline.
        SteppingClock clock(30);
        reply = AgentQueries::measurePaths({tree.path("many/f1")}, pattern, 20, 60, clock);
        EXPECT_TRUE(reply.contains("stopped")) << pattern;
    }
}

TEST(AgentQueriesGlob, EndsAtTheEntryBudgetAndAtTheCap) {
    test::TempTree tree;
    for (int i = 0; i < 50; ++i) tree.writeFile("d" + std::to_string(i) + "/f", "");
    // The limits are the match cap, the entry budget and the deadline. Fifty folders use up 20
    // entries long before 2,000 matches; the next call turns this round, so that the cap of 10 is
    // what ends it.
    auto found = Glob::expand(tree.path("*/f"), Glob::Limits{2000, 20, Date::distantFuture()});
    EXPECT_EQ(found.stop, Glob::Stop::entryBudget);
    found = Glob::expand(tree.path("*/f"), Glob::Limits{10, 1'000'000, Date::distantFuture()});
    EXPECT_EQ(found.stop, Glob::Stop::matchCap);
    EXPECT_EQ(found.matches.size(), 10u);
    // Nested braces flatten into one list of choices, here d1 to d4. The matches are sorted before
    // comparing, so the test doesn't fix the order in which they are found.
    found = Glob::expand(tree.path("{d1,d2,{d3,d4}}/f"), Glob::Limits{});
    EXPECT_EQ(found.stop, Glob::Stop::finished);
    std::sort(found.matches.begin(), found.matches.end());
    EXPECT_EQ(found.matches, (std::vector<std::string>{tree.path("d1/f"), tree.path("d2/f"), tree.path("d3/f"), tree.path("d4/f")}));
}

}  // namespace
}  // namespace dravik
