/*
 * Checks how storageChanges turns a start time, saved readings and saved maps into a report of
 * what grew, along with its helpers parseSince, signedSize and buildFolderSplit. Used space is
 * compared between a saved reading and the live one, while folder and area changes come from two
 * maps in the story. Most map tests call writeMaps, which puts one map before the usual 7-day
 * start and one after it, and then vary the folder trees. Writing the story again replaces the
 * earlier pair, so the steps within one test build on the latest call.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>

#include "AgentQueriesFixture.h"
#include "FixtureHome.h"
#include "agent/AgentQueries.h"
#include "agent/AgentSize.h"
#include "storage/StorageFolderSize.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik {
namespace {

using test::toolError;
constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t kTotal = 500 * GB;
constexpr double kDay = 86'400;

StorageFolderSize folderOf(const std::string& path, std::int64_t bytes, std::vector<StorageFolderSize> children = {}) {
    return StorageFolderSize{"usage://" + path, path.substr(path.rfind('/') + 1), path, bytes, std::move(children)};
}

class AgentQueriesStorageChanges : public test::AgentQueriesTest {
protected:
    // Only the time, used space, folders and media size vary; the rest is the same in each map, so
    // a difference in the reply comes from those four. Used space is stored as what remains
    // available: 100 GB used of 500 is saved as 400.
    StorageStoryCheckpoint map(Date at, std::int64_t used, std::optional<StorageFolderSize> folders,
                               std::int64_t media = 10 * GB) const {
        StorageStoryCheckpoint::Fields f;
        f.id = StorageStoryCheckpoint::mapID("startup-id", 1, 13, DiskMapAccessLevel::full, at);
        f.capturedAt = at;
        f.volumeID = "startup-id";
        f.source = StorageStorySource::diskMap;
        f.storage = StorageSnapshot{kTotal, kTotal - used};
        f.accessLevel = DiskMapAccessLevel::full;
        f.scannerRevision = 13;
        f.mappedBytes = used;
        f.domains = {{StorageDomain::media, media}, {StorageDomain::documents, 5 * GB}};
        f.folders = std::move(folders);
        return StorageStoryCheckpoint(f);
    }

    // Two maps of the startup volume, ten days and one day old.
    void writeMaps(std::int64_t usedOlder, std::optional<StorageFolderSize> older, std::int64_t usedNewer,
                   std::optional<StorageFolderSize> newer, std::int64_t mediaNewer = 10 * GB) {
        // With a start of 7d, the 10-day-old map lies before the start and serves as the base, and
        // the day-old one is the end.
        writeStory({map(now - 10 * kDay, usedOlder, std::move(older)),
                    map(now - kDay, usedNewer, std::move(newer), mediaNewer)});
    }
};

TEST_F(AgentQueriesStorageChanges, ReadsSinceTexts) {
    const Date n = test::kQueryNow;
    // Spaces around the text and the case of the unit don't matter, and fractions count: 1.5d is
    // 1.5 x 86,400 = 129,600 s. A month is 30 days, so 3m is 7,776,000 s.
    const struct {
        const char* text;
        double secondsBack;
    } relative[] = {{" 24h ", 86'400}, {"1.5d", 129'600}, {"2W", 1'209'600}, {"\t3m", 7'776'000}, {"7d", 604'800}};
    for (const auto& c : relative) EXPECT_EQ(AgentQueries::parseSince(c.text, n), n - c.secondsBack) << c.text;
    EXPECT_EQ(AgentQueries::parseSince("2026-11-01T09:30:00Z", n), *Date::parseISO8601("2026-11-01T09:30:00Z"));
    // Among these are forms that a lenient number parser would let through: "infd" and "nand" read
    // as infinity and not-a-number, and 1e400 is too large for a double. A full date, unlike the
    // short forms, may not have a space before it.
    for (const char* bad : {"0d", "-2d", "3s", "7 d", "", "d", "infd", "nand", "1e400h", "1e12m", " 2026-11-01",
                            "2026-02-30", "yesterday"})
        EXPECT_EQ(toolError([&] { AgentQueries::parseSince(bad, n); }),
                  "since must look like 24h, 7d, 2w, 3m or 2026-11-01.")
            << bad;
}

TEST_F(AgentQueriesStorageChanges, AFullDateIsLocalMidnightAcrossADaylightSavingChange) {
    const char* saved = std::getenv("TZ");
    // Copied at once, because the setenv call may invalidate the pointer that getenv returned.
    // Later `saved` is only tested for null.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // 25 October 2026 ends summer time in Berlin: the day starts at +02:00.
    EXPECT_EQ(AgentQueries::parseSince("2026-10-25", now), *Date::parseISO8601("2026-10-24T22:00:00Z"));
    // After the change the offset is +01:00, so local midnight is 23:00 UTC on the day before, not
    // 22:00 as above.
    EXPECT_EQ(AgentQueries::parseSince("2026-11-01", now), *Date::parseISO8601("2026-10-31T23:00:00Z"));
    // The time zone belongs to the whole process. It is put back, or removed if it was not set, so
    // that later tests don't run on Berlin time.
    saved ? ::setenv("TZ", previous.c_str(), 1) : ::unsetenv("TZ");
    ::tzset();
}

TEST_F(AgentQueriesStorageChanges, UsedChangeAgainstTheBaselineReading) {
    // 120 GB used now; the expected changes below are measured against this.
    live = StorageSnapshot{kTotal, kTotal - 120 * GB};
    // No readings: no used change.
    Json reply = AgentQueries::storageChanges(source(), std::nullopt, std::nullopt, std::nullopt, 20);
    EXPECT_EQ(reply["volume"], "Computer");
    // Without a start given, the query goes back seven days.
    EXPECT_EQ(reply["since"], (now - 7 * kDay).iso8601());
    EXPECT_FALSE(reply.contains("used_change"));
    EXPECT_EQ(reply["folders_note"],
              "Dravik needs two storage maps of Computer to show which folders changed. It maps the disk while "
              "idle, or open Explore.");

    // For 7d the base is the last reading before the start, the one of 8 days ago: 120 - 100 = 20
    // GB. The external disk's reading of the same moment must be passed over, or the change would
    // come out as 119 GB.
    writeCapacity({{now - 30 * kDay, "startup-id", kTotal, kTotal - 90 * GB},
                   {now - 8 * kDay, "startup-id", kTotal, kTotal - 100 * GB},
                   {now - 8 * kDay, "ext-id", kTotal, kTotal - 1 * GB},
                   {now - 2 * kDay, "startup-id", kTotal, kTotal - 110 * GB}});
    reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, std::nullopt, 20);
    EXPECT_EQ(reply["used_change"], "+20.0 GB");
    EXPECT_EQ(reply["used_change_bytes"], 20 * GB);
    EXPECT_EQ(reply["measured_from"], (now - 8 * kDay).iso8601());

    // No reading is that old, so the oldest one is used and measured_from tells its time: 120 - 90
    // = 30 GB.
    reply = AgentQueries::storageChanges(source(), "2000-01-01", std::nullopt, std::nullopt, 20);
    EXPECT_EQ(reply["measured_from"], (now - 30 * kDay).iso8601());
    EXPECT_EQ(reply["used_change_bytes"], 30 * GB);

    // A live reading with no total gives no used change, even though saved readings exist.
    live = StorageSnapshot{0, 0};
    EXPECT_FALSE(AgentQueries::storageChanges(source(), "7d", std::nullopt, std::nullopt, 20).contains("used_change"));
}

TEST_F(AgentQueriesStorageChanges, FoldersAreasAndTheChangeOutsideTheMappedFolders) {
    // The change outside the folders is the used change less the growth of the root folder. It is
    // shown from 1 GB on in either direction: used 100 to 104 GB with a root growth of 3 GB leaves
    // 1 GB, while one byte less stays hidden.
    const struct {
        std::int64_t outside;
        bool shown;
    } cases[] = {{999'999'999, false}, {GB, true}, {-GB, true}};
    for (const auto& c : cases) {
        const std::int64_t usedOlder = 100 * GB;
        const std::int64_t rootGrowth = 3 * GB;
        writeMaps(usedOlder,
                  folderOf("/", 50 * GB, {folderOf("/home", 40 * GB, {folderOf("/home/u", 40 * GB)})}),
                  usedOlder + rootGrowth + c.outside,
                  folderOf("/", 53 * GB, {folderOf("/home", 43 * GB, {folderOf("/home/u", 43 * GB)})}),
                  10 * GB + 99'999'999);
        // The volume is given in lower case and still finds "Computer".
        const Json reply = AgentQueries::storageChanges(source(), "7d", "computer", std::nullopt, 1);
        SCOPED_TRACE(reply.dump());
        EXPECT_EQ(reply["maps_compared"]["from"], (now - 10 * kDay).iso8601());
        EXPECT_EQ(reply["maps_compared"]["to"], (now - kDay).iso8601());
        ASSERT_EQ(reply["folders"].size(), 1u);  // the limit
        // The root, /home and /home/u all grew by the same 3 GB. Only the deepest is listed, so
        // one change doesn't fill the list several times.
        EXPECT_EQ(reply["folders"][0]["path"], "/home/u");
        EXPECT_EQ(reply["folders"][0]["change"], "+3.0 GB");
        EXPECT_EQ(reply["by_area"], Json::array());  // media moved by less than 100 MB
        EXPECT_FALSE(reply.contains("folders_note"));
        EXPECT_EQ(reply.contains("outside_folders"), c.shown);
        if (c.shown) {
            EXPECT_EQ(reply["outside_folders"], AgentQueries::signedSize(c.outside) +
                                                    " (protected folders, file-system space or unreadable items)");
        }
    }
}

TEST_F(AgentQueriesStorageChanges, InsideAFolderRecordedInOneOrBothMaps) {
    // Three and four levels below /home/u: only the first is listed, however large the second.
    const auto deep = [](std::int64_t bytes) {
        return folderOf("/home/u/a", bytes, {folderOf("/home/u/a/b", bytes, {folderOf("/home/u/a/b/c", bytes)})});
    };
    const auto deeper = [](std::int64_t bytes) {
        return folderOf("/home/u/e", bytes,
                        {folderOf("/home/u/e/f", bytes, {folderOf("/home/u/e/f/g", bytes, {folderOf("/home/u/e/f/g/h", bytes)})})});
    };
    // The root and /home keep 100 GB in both maps, so any change comes from the folders passed in.
    const auto root = [](std::vector<StorageFolderSize> inHome) {
        return folderOf("/", 100 * GB, {folderOf("/home", 100 * GB, std::move(inHome))});
    };
    // In both maps: only the change three levels down is listed.
    writeMaps(100 * GB, root({folderOf("/home/u", 10 * GB, {deep(GB), deeper(GB), folderOf("/home/u/x", GB)})}), 100 * GB,
              root({folderOf("/home/u", 22 * GB, {deep(4 * GB), deeper(8 * GB), folderOf("/home/u/x", 3 * GB)})}));
    // The double slash, the ".." and the closing slash are resolved from the text, giving /home/u.
    // There is no folder x in /home to go through.
    Json reply = AgentQueries::storageChanges(source(), "7d", "Backup", "/home//x/../u/", 20);
    SCOPED_TRACE(reply.dump());
    EXPECT_EQ(reply["volume"], "Computer");  // the path chooses the volume
    EXPECT_EQ(reply["folder"], "/home/u");
    // 22 - 10 GB, made up of 3 GB in a, 7 GB in e and 2 GB in x. The 7 GB counts here although its
    // folder is too deep to be listed.
    EXPECT_EQ(reply["folder_change"], "+12.0 GB");
    EXPECT_EQ(reply["folder_change_bytes"], 12 * GB);
    EXPECT_EQ(reply["folder_size"], "22.0 GB");
    std::vector<std::string> paths;
    for (const auto& e : reply["inside"]) paths.push_back(e["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/u/a/b/c", "/home/u/x"}));
    EXPECT_FALSE(reply.contains("inside_note"));

    // x has no children in either map, so an empty list here means "not recorded" rather than
    // "unchanged", and the note says so.
    reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, "/home/u/x", 1);
    EXPECT_EQ(reply["inside"], Json::array());
    EXPECT_EQ(reply["inside_note"], "Dravik's maps don't go deeper than this folder. measure_paths gives the size of what's inside now.");

    // Only in the newer map.
    writeMaps(100 * GB, root({}), 100 * GB, root({folderOf("/home/u", 16 * GB, {folderOf("/home/u/x", 3 * GB)})}));
    // A folder missing from the older map counts from zero, so its whole 16 GB is the change.
    reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, "/home/u", 20);
    EXPECT_EQ(reply["folder_change"], "+16.0 GB");
    EXPECT_EQ(reply["folder_size"], "16.0 GB");
    ASSERT_EQ(reply["inside"].size(), 2u);
    // x explains 3 of the 16 GB. The other 13 GB get an entry of their own, which comes first
    // because it is larger.
    EXPECT_EQ(reply["inside"][0]["note"], "spread over smaller items directly in this folder");

    // Only in the older map.
    writeMaps(100 * GB, root({folderOf("/home/u", 16 * GB)}), 100 * GB, root({}));
    reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, "/home/u", 20);
    EXPECT_EQ(reply["folder_change"], "-16.0 GB");
    // The folder is gone from the newer map, so there is a change but no present size.
    EXPECT_FALSE(reply.contains("folder_size"));
    EXPECT_TRUE(reply.contains("inside"));

    // In neither.
    reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, "/home/v", 20);
    EXPECT_TRUE(reply.contains("maps_compared"));
    EXPECT_FALSE(reply.contains("folder_change"));
    EXPECT_FALSE(reply.contains("inside"));
    EXPECT_EQ(reply["folders_note"], "Dravik's maps don't record /home/v separately: they keep folders of at least "
                                     "50.0 MB, a few levels deep. measure_paths gives its size now.");
}

TEST_F(AgentQueriesStorageChanges, NothingKeptButLimitedListsStillNoteIt) {
    const auto root = [](std::int64_t x, std::int64_t y) {
        return folderOf("/", 100 * GB, {folderOf("/home", 100 * GB, {folderOf("/home/u", x + y, {folderOf("/home/u/x", x), folderOf("/home/u/y", y)})})});
    };
    // x grows by 50 MB, under the 100 MB that an entry needs, so the list is empty and the note
    // gives the reason.
    writeMaps(100 * GB, root(GB, GB), 100 * GB, root(GB + 50'000'000, GB));
    Json reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, "/home/u", 1);
    EXPECT_EQ(reply["inside"], Json::array());
    EXPECT_EQ(reply["inside_note"], "Nothing inside changed by 100 MB or more between these maps.");

    // Now x grows by 2 GB and y by 1 GB. The limit of 1 drops y, but a list cut by the limit must
    // not claim that nothing changed.
    writeMaps(100 * GB, root(GB, GB), 100 * GB, root(3 * GB, 2 * GB));
    reply = AgentQueries::storageChanges(source(), "7d", std::nullopt, "/home/u", 1);
    ASSERT_EQ(reply["inside"].size(), 1u);
    EXPECT_EQ(reply["inside"][0]["path"], "/home/u/x");
    EXPECT_FALSE(reply.contains("inside_note"));
}

// The split is made from the folder on disk, so it appears although no maps were saved; the note
// about missing maps stands beside it.
TEST_F(AgentQueriesStorageChanges, ACargoTargetFolderGetsItsSplitAndSuggestionID) {
    test::FixtureHome home;
    const std::string target = home.cargoTarget("code/rusty/target", 2 * 1024 * 1024);
    const Json reply = AgentQueries::storageChanges(source(), std::nullopt, std::nullopt, target + "/", 20);
    ASSERT_TRUE(reply.contains("build_folder")) << reply.dump();
    const Json& split = reply["build_folder"];
    EXPECT_EQ(split["tool"], "Cargo");
    EXPECT_EQ(split["crates_kept"], 1);
    EXPECT_GT(split["old_copies_bytes"].get<std::int64_t>(), 0);
    EXPECT_GT(split["current_bytes"].get<std::int64_t>(), 0);
    // The ID ends in the path without the closing slash of the request, so both spellings lead to
    // the same suggestion.
    EXPECT_EQ(split["suggestion_id"], "old-build-copies:" + target);
    // Comparing the position with 0 checks that the detail begins with this text and leaves the
    // sizes after it open.
    EXPECT_EQ(split["old_copies_detail"].get<std::string>().find("1 old copies of 1 crates, "), 0u) << split.dump();
    EXPECT_EQ(reply["folders_note"], "Dravik needs two storage maps of Computer to show what changed inside this "
                                     "folder. It maps the disk while idle, or open Explore.");
    // The parent of a target folder is no build folder itself, so it gets no split.
    EXPECT_FALSE(AgentQueries::buildFolderSplit(home.path("code")));
}

TEST_F(AgentQueriesStorageChanges, RefusesAPathNoConnectedDiskHolds) {
    volumes = {external};
    EXPECT_EQ(toolError([&] { AgentQueries::storageChanges(source(), std::nullopt, std::nullopt, "/media/ext2/x", 20); }),
              "No connected disk holds /media/ext2/x.");
    // Both arguments are wrong here, and the message is about the start time: it is checked before
    // the path.
    EXPECT_EQ(toolError([&] { AgentQueries::storageChanges(source(), "soon", std::nullopt, "/media/ext2/x", 20); }),
              "since must look like 24h, 7d, 2w, 3m or 2026-11-01.");
    volumes.clear();
    EXPECT_EQ(toolError([&] { AgentQueries::storageChanges(source(), std::nullopt, std::nullopt, std::nullopt, 20); }),
              "No disks are connected.");
}

TEST(AgentQueriesSignedSize, SignsAndTheLowestValue) {
    EXPECT_EQ(AgentQueries::signedSize(0), "+0 bytes");
    EXPECT_EQ(AgentQueries::signedSize(-1'500), "-1.5 KB");
    // The lowest 64-bit value has no positive counterpart, so negating it would overflow. The size
    // shown is that of the highest value, one byte less.
    EXPECT_EQ(AgentQueries::signedSize(std::numeric_limits<std::int64_t>::min()),
              "-" + agentSize(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace dravik
