/*
 * Tests the disk status answers that AgentQueries builds, mostly by writing history, scan, receipt
 * and map files into a scratch folder and reading back the JSON reply. The fixture's volume list
 * and those files are the input. A test changes them first and then calls source(), whose result
 * it hands to diskStatus, pickVolume or savedMap. The later tests also call the parts behind a
 * reply directly: turning a forecast into keys, choosing a volume by request, finding the volume
 * that holds a path, and choosing between a map cache and a checkpoint.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "AgentQueriesFixture.h"
#include "agent/AgentQueries.h"
#include "core/StableToken.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "health/DriveHealthReading.h"
#include "storage/CapacitySample.h"
#include "storage/DiskRunway.h"

namespace dravik {
namespace {

using test::toolError;

// Adds nothing to the fixture; it gives these tests their own suite name.
class AgentQueriesDiskStatus : public test::AgentQueriesTest {};

RecoveryItem item(std::int64_t size) {
    RecoveryItem i;
    i.id = Uuid::random();
    i.originalPath = "/x";
    i.size = size;
    return i;
}

// Builds a cleanup that finished an hour before the fixture's query time, with one recovery item
// per size. Either volume field may be left empty, which is what the matching rules below are
// tested with.
CleanupRecord receipt(std::optional<std::string> volumeID, std::optional<std::string> volumeName,
                      std::vector<std::int64_t> sizes) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.completedAt = test::kQueryNow - 3600;
    r.volumeID = std::move(volumeID);
    r.volumeName = std::move(volumeName);
    for (auto s : sizes) r.recoveryItems.push_back(item(s));
    return r;
}

// The token is part of a saved scan's file name, as the damaged-file test shows, so a changed hash
// would leave scans already on disk unfound.
TEST(AgentQueriesStableToken, IsTheFnv1aOfTheIdInLowerCaseHex) {
    EXPECT_EQ(stableToken(""), "cbf29ce484222325");
    EXPECT_EQ(stableToken("abc"), "e71fa2190541574b");
}

TEST_F(AgentQueriesDiskStatus, ListsConnectedVolumesWithFreeSpaceAndWhatCleanupsHoldInTheTrash) {
    StorageVolume gone{"gone-id", "Gone", "/media/gone", 1, 1};
    // A disconnected volume is dropped from the reply, which is why four volumes go in and three
    // come out, in the order given.
    gone.isConnected = false;
    StorageVolume inside{"int-id", "Data", tree.makeDir("media/data"), 10, 5};
    inside.isInternal = true;
    volumes = {startup, inside, external, gone};
    // Receipts are credited by volume id, else by name, else to the startup volume when they carry
    // neither. Startup gets 1,000 + 2,000 = 3,000 and the external volume 40 + 2 = 42. The last
    // receipt matches no id or name, so its 99,999 bytes must not show up in either sum.
    writeReceipts({
        receipt(std::nullopt, std::nullopt, {1'000, 2'000}),  // no volume: the startup volume's
        receipt("ext-id", std::nullopt, {40}),
        receipt("other-id", "Backup", {2}),                   // by name
        receipt("other-id", "Other", {99'999}),
    });
    const Json reply = AgentQueries::diskStatus(source(), true);

    ASSERT_EQ(reply["volumes"].size(), 3u);
    EXPECT_EQ(reply["app_running"], true);
    // No health history was written, so the key is left out instead of being sent empty.
    EXPECT_FALSE(reply.contains("drive_health"));
    const Json& s = reply["volumes"][0];
    EXPECT_EQ(s["kind"], "startup");
    EXPECT_EQ(s["name"], "Computer");
    EXPECT_EQ(s["mount_path"], "/");
    EXPECT_EQ(s["free_bytes"], 100'000'000'000);
    EXPECT_EQ(s["total_bytes"], 500'000'000'000);
    EXPECT_EQ(s["free"], "100 GB");
    EXPECT_EQ(s["writable"], true);
    EXPECT_EQ(s["in_trash_from_cleanups_bytes"], 3'000);
    // Free space plus what the Trash holds: 100,000,000,000 + 3,000. The rounded text still reads
    // 100 GB, so only the byte count shows the difference.
    EXPECT_EQ(s["free_after_emptying_trash_bytes"], 100'000'003'000);
    EXPECT_EQ(s["free_now"], "100 GB");
    // A runway is present even with no readings at all; it then reports that it is still learning.
    EXPECT_TRUE(s.contains("runway"));
    EXPECT_EQ(s["runway"]["state"], "learning");
    EXPECT_TRUE(s["runway"].contains("low_space_line"));
    EXPECT_FALSE(s.contains("cleanup_scan_at"));
    EXPECT_FALSE(s.contains("map_at"));
    EXPECT_EQ(reply["volumes"][1]["kind"], "internal");
    EXPECT_EQ(reply["volumes"][2]["kind"], "external");
    EXPECT_EQ(reply["volumes"][2]["in_trash_from_cleanups_bytes"], 42);
}

TEST_F(AgentQueriesDiskStatus, NoConnectedVolumeStillAnswersWithDriveHealth) {
    volumes.clear();
    DriveHealthReading a{"disk-b", test::kQueryNow - 10, DriveHealth::Status::verified};
    a.mediaErrors = 0;
    a.lifeUsedPercent = 3;
    // Both are counts of zero, so this drive ends up with no warnings key at all, and its zero
    // media errors are left out too.
    a.warnings = {{"mediaErrors", 0}, {"reallocatedSectors", 0}};
    // Shares drive and time with tieSecond but has another status, so the reply reveals which one
    // was kept: the first in the file.
    DriveHealthReading tieFirst{"disk-a", test::kQueryNow - 5, DriveHealth::Status::failing};
    tieFirst.mediaErrors = 7;
    tieFirst.temperatureCelsius = 71;
    tieFirst.powerOnHours = 9000;
    tieFirst.warnings = {{"Running too hot", 0}, {"Switched to read-only", 0}, {"pendingSectors", 0}, {"mediaErrors", 7}};
    DriveHealthReading tieSecond{"disk-a", test::kQueryNow - 5, DriveHealth::Status::verified};
    DriveHealthReading older{"disk-a", test::kQueryNow - 500, DriveHealth::Status::verified};
    // Four readings of two drives shrink to one per drive, the newest. The older disk-a reading is
    // stored ahead of the newer ones, so taking the first match would fail here.
    writeFile(DriveHealthHistoryFile::kFileName, json::encodeTessik(std::vector{a, older, tieFirst, tieSecond}));

    const Json reply = AgentQueries::diskStatus(source(), false);
    // With no volumes the key stays, as an empty array, so a reader can loop over it without
    // checking first.
    EXPECT_EQ(reply["volumes"], Json::array());
    EXPECT_EQ(reply["app_running"], false);
    const Json& drives = reply["drive_health"];
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0]["drive"], "disk-a");
    EXPECT_EQ(drives[0]["status"], "failing");
    EXPECT_EQ(drives[0]["checked_at"], (test::kQueryNow - 5).iso8601());
    EXPECT_EQ(drives[0]["media_errors"], 7);
    EXPECT_EQ(drives[0]["temperature_c"], 71);
    EXPECT_EQ(drives[0]["power_on_hours"], 9000);
    // Flag warnings are stored with 0 and still reported; counts of 0 are not.
    EXPECT_EQ(drives[0]["warnings"], (Json{{"Running too hot", 0}, {"Switched to read-only", 0}, {"mediaErrors", 7}}));
    EXPECT_EQ(drives[1]["drive"], "disk-b");
    EXPECT_EQ(drives[1]["life_used_percent"], 3);
    EXPECT_FALSE(drives[1].contains("media_errors"));
    EXPECT_FALSE(drives[1].contains("warnings"));
}

// The history file the application writes, as its store's tests pin it down.
TEST_F(AgentQueriesDiskStatus, ReadsTheHistoryFileTheApplicationWrites) {
    // Binary mode keeps the bytes exactly as stored, with no line-ending conversion on any
    // platform.
    std::ifstream golden(DRAVIK_TEST_DIR "/../health/fixtures/drive-health-history-v1.json", std::ios::binary);
    writeFile(DriveHealthHistoryFile::kFileName, std::string(std::istreambuf_iterator<char>(golden), {}));
    // Held by value because the reply is a temporary; a reference to its member would dangle after
    // this line.
    const Json drives = AgentQueries::diskStatus(source(), false)["drive_health"];
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0]["drive"], "WD Blue|500107862016");
    EXPECT_EQ(drives[0]["status"], "verified");
    EXPECT_EQ(drives[1]["drive"], "serial:S4EWNX0R");
    EXPECT_EQ(drives[1]["status"], "failing");
    EXPECT_EQ(drives[1]["media_errors"], 3);
}

// A Story checkpoint whose folder tree nests `levels` deep.
std::string deepStory(int levels) {
    // Writes the JSON by hand, opening one folder inside the children of the one before and then
    // closing them all. Two levels end in "]}]}". The result is well-formed at any depth, so only
    // the nesting can make it unreadable.
    std::string tree;
    for (int i = 0; i < levels; ++i) tree += R"({"bytes": 0, "id": "x", "name": "x", "path": "/x", "children": [)";
    for (int i = 0; i < levels; ++i) tree += "]}";
    return R"([{"id": "map:a", "capturedAt": "2026-11-01T09:30:00Z", "volumeID": "startup-id", "source": "diskMap",
               "storage": {"total": 10, "available": 5}, "includedCategories": [], "domains": [], "folders": )" +
           tree + "}]";
}

TEST_F(AgentQueriesDiskStatus, DamagedFilesLeaveTheirKeysOutAndNeverFail) {
    // Each row spoils one file in its own way: text cut off midway, an object where a list
    // belongs, nesting 100,000 levels deep, a date with fractional seconds, a reading without
    // warnings, a scan whose id is a number. Two files appear twice with different damage.
    const struct {
        std::string file;
        std::string text;
    } cases[] = {
        {"capacity-history-v1.json", "[{\"available\": 1, \"capturedAt\": \"2026-11-01T09:30:00Z\""},
        {"storage-story-v1.json", "{\"not\": \"a list\"}"},
        {"storage-story-v1.json", deepStory(100'000)},
        {DriveHealthHistoryFile::kFileName,
         "[{\"driveID\": \"d\", \"capturedAt\": \"2026-11-01T09:30:00.5Z\", \"status\": \"verified\", \"warnings\": {}}]"},
        {DriveHealthHistoryFile::kFileName, "[{\"driveID\": \"d\", \"capturedAt\": \"2026-11-01T09:30:00Z\", \"status\": \"verified\"}]"},
        {"cleanup-history.json", "[1, 2"},
        {"last-scan-" + stableToken("startup-id") + ".json", "{\"id\": 5}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.text);
        writeFile(c.file, c.text);
        const Json reply = AgentQueries::diskStatus(source(), false);
        EXPECT_FALSE(reply.contains("drive_health"));
        const Json& v = reply["volumes"][0];
        // Unreadable receipts count as zero, and an unreadable capacity or story file leaves the
        // forecast learning. These keys stay, unlike the health and scan keys, which disappear.
        EXPECT_EQ(v["in_trash_from_cleanups_bytes"], 0);
        EXPECT_FALSE(v.contains("cleanup_scan_at"));
        EXPECT_EQ(v["runway"]["state"], "learning");
        // Removes the spoiled file so that the next row is judged on its own damage alone.
        std::remove((base + "/" + c.file).c_str());
    }
}

// Ages are measured from the real clock here, not the fixture's fixed time. The rows lie on either
// side of 86,400 seconds, one day. The 86,000 row leaves 400 seconds of slack for a slow run, and
// the 86,401 row can only grow older. A scan dated ahead of the clock is not stale, nor is a
// neverScanned one, though it is over ten days old.
TEST_F(AgentQueriesDiskStatus, SavedScanAgeAgainstTheSystemClock) {
    const struct {
        double age;
        ScanStatus status;
        bool stale;
    } cases[] = {
        {86'401, ScanStatus::ready, true},
        {86'000, ScanStatus::ready, false},
        {-3'600, ScanStatus::partial, false},  // completed "in the future"
        {900'000, ScanStatus::neverScanned, false},
    };
    for (const auto& c : cases) {
        ScanSnapshot scan;
        scan.id = Uuid::random();
        scan.status = c.status;
        // Rounding down to whole seconds lets the date compare equal after a trip through ISO
        // text. It can add just under a second to the age, so 86,401 never slips below its
        // intended value.
        scan.completedAt = Date::since1970(std::floor(Date::now().timeIntervalSince1970()) - c.age);
        scan.startedAt = scan.completedAt;
        writeScan(scan, "startup-id");
        const Json v = AgentQueries::diskStatus(source(), false)["volumes"][0];
        EXPECT_EQ(v["cleanup_scan_at"], scan.completedAt.iso8601());
        EXPECT_EQ(v["cleanup_scan_stale"], c.stale) << c.age;
    }
}

TEST_F(AgentQueriesDiskStatus, ForecastUsesOnlyThisVolumesReadingsAndCheckpoints) {
    // The startup volume's readings are split between the two files: odd days go to the capacity
    // history and even days to Story checkpoints, twenty in each.
    std::vector<CapacitySample> samples;
    std::vector<StorageStoryCheckpoint> checkpoints;
    // Forty days of a volume losing 2 GB a day; the readings of another
    // volume would say it is steady.
    for (int day = 40; day >= 1; --day) {
        const Date at = now - day * 86'400.0;
        // Falls from 300 GB on day 40 to 300 - 39 × 2 = 222 GB on day 1.
        const std::int64_t available = 300'000'000'000 - (40 - day) * 2'000'000'000LL;
        (day % 2 ? samples.push_back(CapacitySample{at, "startup-id", 500'000'000'000, available})
                 : checkpoints.push_back(StorageStoryCheckpoint::capacityReading(
                       CapacitySample{at, "startup-id", 500'000'000'000, available})));
        // The same 1.5 TB free every day, stored in the same file as the falling readings, so
        // mixing volumes up would disturb both forecasts.
        samples.push_back(CapacitySample{at, "ext-id", 2'000'000'000'000, 1'500'000'000'000});
    }
    writeCapacity(samples);
    writeStory(checkpoints);
    const Json reply = AgentQueries::diskStatus(source(), false);
    const Json& runway = reply["volumes"][0]["runway"];
    EXPECT_EQ(runway["state"], "filling_up") << runway.dump();
    EXPECT_TRUE(runway.contains("days_left"));
    EXPECT_TRUE(runway.contains("fills_per_day"));
    EXPECT_EQ(reply["volumes"][1]["runway"]["state"], "steady") << reply["volumes"][1]["runway"].dump();
}

// Feeds hand-made forecasts straight to the JSON step, so keys and wording are tested apart from
// the forecasting. One object is reused throughout, and fields set early still hold in later
// states unless changed.
TEST(AgentQueriesRunway, KeysPerState) {
    DiskRunway r;
    r.lowSpaceLine = 20'000'000'000;
    // One byte short of 100 MB, so the text must round up to "100.0 MB". The steady state leaves
    // the pace out even though it is set.
    r.paceBytesPerDay = 99'999'999;
    r.observedDays = 10;
    r.observedStretches = 5;

    r.state = DiskRunway::Steady{};
    Json j = AgentQueries::runwayJSON(r);
    EXPECT_EQ(j["state"], "steady");
    EXPECT_EQ(j["summary"], "Holding steady.");
    EXPECT_EQ(j["low_space_line"], "20.0 GB");
    EXPECT_FALSE(j.contains("fills_per_day"));
    EXPECT_FALSE(j.contains("early_estimate"));

    // Twenty days is 2.86 weeks, which the summary rounds to 3, while days_left keeps the exact
    // 20.
    r.state = DiskRunway::FillingUp{20, Date::since1970(1'800'000'000.0)};
    j = AgentQueries::runwayJSON(r);
    EXPECT_EQ(j["state"], "filling_up");
    EXPECT_EQ(j["days_left"], 20);
    EXPECT_EQ(j["summary"], "Runs low in about 3 weeks.");
    EXPECT_EQ(j["fills_per_day"], "100.0 MB");
    // Checks only the length, ten characters, as in a year-month-day date, and not which day it
    // names.
    EXPECT_EQ(j["low_around"].get<std::string>().size(), 10u);
    EXPECT_TRUE(j.contains("free_for_a_month"));

    // Two observed stretches mark the forecast as an early estimate; the five used above did not.
    r.observedStretches = 2;
    r.state = DiskRunway::Low{};
    j = AgentQueries::runwayJSON(r);
    EXPECT_EQ(j["summary"], "Free space is already under the low-space line.");
    EXPECT_EQ(j["early_estimate"], true);

    // With the pace gone and the state unsteady, the early mark disappears although the stretches
    // still number two.
    r.paceBytesPerDay.reset();
    r.state = DiskRunway::Unsteady{};
    j = AgentQueries::runwayJSON(r);
    EXPECT_EQ(j["state"], "unsteady");
    EXPECT_FALSE(j.contains("early_estimate"));

    r.state = DiskRunway::Learning{Date::since1970(1'800'000'000.0)};
    j = AgentQueries::runwayJSON(r);
    EXPECT_EQ(j["state"], "learning");
    EXPECT_EQ(j["summary"], "Not enough history yet to forecast.");
    EXPECT_EQ(j["forecast_ready_around"].get<std::string>().size(), 10u);
}

TEST_F(AgentQueriesDiskStatus, PicksVolumesByNameIdOrMountPath) {
    StorageVolume accented{"acc-id", "Été", tree.makeDir("media/ete"), 1, 1};
    // The startup volume is deliberately not first, so a request without a name has to look for it
    // instead of taking the front of the list.
    volumes = {external, startup, accented};
    const auto s = source();
    EXPECT_EQ(AgentQueries::pickVolume(s, "computer").id, "startup-id");
    // Names match regardless of case, beyond ASCII too: É and é must compare equal.
    EXPECT_EQ(AgentQueries::pickVolume(s, "ÉTÉ").id, "acc-id");
    EXPECT_EQ(AgentQueries::pickVolume(s, "ext-id").id, "ext-id");
    EXPECT_EQ(AgentQueries::pickVolume(s, external.mountPath).id, "ext-id");
    EXPECT_EQ(AgentQueries::pickVolume(s, std::string()).id, "startup-id");
    EXPECT_EQ(AgentQueries::pickVolume(s, std::nullopt).id, "startup-id");
    EXPECT_EQ(toolError([&] { AgentQueries::pickVolume(s, "Nope"); }),
              "No connected disk is called Nope. Connected: Backup, Computer, Été.");

    volumes = {external};
    // Without a startup volume, a request that names nothing falls back to the connected one.
    EXPECT_EQ(AgentQueries::pickVolume(source(), std::nullopt).id, "ext-id");
    volumes.front().isConnected = false;
    EXPECT_EQ(toolError([&] { AgentQueries::pickVolume(source(), std::nullopt); }), "No disks are connected.");
    // A named request gets the not-found message even when nothing is connected, with an empty
    // list after "Connected:".
    EXPECT_EQ(toolError([&] { AgentQueries::pickVolume(source(), "Backup"); }),
              "No connected disk is called Backup. Connected: .");
}

// A mount holds a path only at a folder boundary: /Volumes/DataSet/x starts with the text
// /Volumes/Data but belongs to the root. A trailing slash on a mount path makes no difference, as
// the ext row shows.
TEST(AgentQueriesVolumeContaining, LongestMountThatHoldsThePathWins) {
    std::vector<StorageVolume> list{{"root", "Root", "/"}, {"data", "Data", "/Volumes/Data"}, {"ext", "Ext", "/media/u/ext/"}};
    const struct {
        const char* path;
        const char* id;
    } cases[] = {
        {"/Volumes/Data/x", "data"}, {"/Volumes/DataSet/x", "root"}, {"/Volumes/Data", "data"},
        {"/media/u/ext2/x", "root"}, {"/media/u/ext/a", "ext"},     {"/", "root"},
    };
    // The root mount holds every path in the table, so the result can be dereferenced unchecked.
    for (const auto& c : cases) EXPECT_EQ(AgentQueries::volume(c.path, list)->id, c.id) << c.path;
    // Without a root mount to fall back on, no volume matches and the result is empty.
    EXPECT_FALSE(AgentQueries::volume("/media/u/ext2/x", {{"ext", "Ext", "/media/u/ext"}}));
}

TEST_F(AgentQueriesDiskStatus, SavedMapPrefersACheckpointOfTheSameDateAndChecksTheCache) {
    const std::string root = external.mountPath;
    // The files must be saved under the key savedMap works out for this volume, or they would not
    // be found.
    const std::string key = "uuid:" + root;
    const Date at = now - 7200;
    writeMapCache(key, node(root, 30, {node(root + "/cache", 30)}), at);
    auto map = AgentQueries::savedMap(source(), external);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->isFinished);
    ASSERT_EQ(map->root.children.size(), 1u);
    EXPECT_EQ(map->root.children[0].path, root + "/cache");
    EXPECT_EQ(AgentQueries::diskStatus(source(), false)["volumes"][1]["map_at"], at.iso8601());

    // Same date as the cache, so the tie goes to the checkpoint. The differing child names, cache
    // and checkpoint, tell which file was read.
    writeMapCheckpoint(key, node(root, 20, {node(root + "/checkpoint", 20)}), at);
    map = AgentQueries::savedMap(source(), external);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->root.children.at(0).path, root + "/checkpoint");

    // One second older is enough for the checkpoint to lose to the cache file still on disk.
    writeMapCheckpoint(key, node(root, 20, {node(root + "/checkpoint", 20)}), at - 1);
    EXPECT_EQ(AgentQueries::savedMap(source(), external)->root.children.at(0).path, root + "/cache");
}

TEST_F(AgentQueriesDiskStatus, MapCachesOfAnotherKeyRootOrRevisionAreIgnored) {
    const std::string root = external.mountPath;
    const std::string key = "uuid:" + root;
    // The key is right but the stored tree starts at another folder, so the map must not be shown
    // for this volume.
    writeMapCache(key, node(root + "2", 30), now);  // another root
    EXPECT_FALSE(AgentQueries::savedMap(source(), external));

    DiskMapCacheRecord record;
    record.volumeID = key;
    record.createdAt = now;
    record.root = node(root, 1);
    record.maxDepth = 4;
    // Asserted so that the missing map below is down to the record's content and not to a failed
    // write.
    ASSERT_TRUE(DiskMapFiles::writeRecord(DiskMapCacheStore::fileURL(key, base), record));  // no revision
    EXPECT_FALSE(AgentQueries::savedMap(source(), external));
    EXPECT_FALSE(AgentQueries::diskStatus(source(), false)["volumes"][1].contains("map_at"));

    // Cut-off JSON under a cache file name must count as having no map.
    writeFile(DiskMapFiles::fileName(DiskMapCacheStore::kFilePrefix, key), "{\"version\": 7, \"volumeID\"");
    EXPECT_FALSE(AgentQueries::savedMap(source(), external));
}

TEST_F(AgentQueriesDiskStatus, HomeVolumeMapsAreKeyedByTheirRoot) {
    // Gives every path the same identity. The root is then joined to it in the key, which keeps
    // maps of different folders on one volume apart.
    identity = [](const std::string&) { return std::string("home-volume"); };
    const std::string root = external.mountPath;
    writeMapCache("home-volume:" + root, node(root, 5), now);
    ASSERT_TRUE(AgentQueries::savedMap(source(), external));
    EXPECT_EQ(AgentQueries::savedMap(source(), external)->volumeID, "home-volume:" + root);
}

}  // namespace
}  // namespace dravik
