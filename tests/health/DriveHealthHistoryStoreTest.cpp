/*
 * Checks how readings are captured from a drive's health and kept in a history file: its exact
 * bytes and permissions, the merging of new readings, the dropping of old ones and the handling of
 * a file that can't be read. The store hands its results to callbacks, and the load and record
 * helpers wait for them, so the steps of a test run in order. The current time is passed in, which
 * keeps ages and file names predictable. Several tests also go through DriveHealthHistoryFile
 * directly, to tell what is on disk from what the store returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "Environment.h"
#include "TempTree.h"
#include "core/json/JsonCoding.h"
#include "health/DriveHealthHistoryStore.h"

namespace dravik {
namespace {

using History = DriveHealthHistoryStore::History;
using test::TempTree;

// DRAVIK_TEST_DIR must be a string literal, since it is joined to the text beside it at compile
// time.
const std::string kGolden = DRAVIK_TEST_DIR "/fixtures/drive-health-history-v1.json";

// Takes only text that parses, as the optional is dereferenced without a check.
Date at(const char* iso) { return *Date::parseISO8601(iso); }

History load(DriveHealthHistoryStore& store, Date now) {
    std::promise<History> result;
    // The callback refers to the local promise, so the function must not return before get() has
    // the value. A callback that never came would hang the test, and a second call would throw.
    store.load(now, [&](History h) { result.set_value(std::move(h)); });
    return result.get_future().get();
}

History record(DriveHealthHistoryStore& store, History readings, Date now) {
    std::promise<History> result;
    store.record(std::move(readings), now, [&](History h) { result.set_value(std::move(h)); });
    return result.get_future().get();
}

// Counters and warnings stay unset, so two such readings are equal when id, time and status match.
DriveHealthReading reading(std::string id, Date capturedAt, DriveHealth::Status status = DriveHealth::Status::verified) {
    DriveHealthReading r;
    r.driveID = std::move(id);
    r.capturedAt = capturedAt;
    r.status = status;
    return r;
}

// Binary mode keeps each byte as it is for exact comparison. A file that can't be opened gives an
// empty string, not an error.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The two readings the golden file holds: one with every counter and
// warnings, one with nothing but what is required.
History goldenReadings() {
    DriveHealthReading full = reading("serial:S4EWNX0R", at("2025-03-01T09:30:00Z"), DriveHealth::Status::failing);
    full.powerOnHours = 12'000;
    // A value above 100 must be stored as it is, not clamped.
    full.lifeUsedPercent = 101;
    full.bytesWritten = 512'000'000'000'000;
    full.bytesRead = 700'000'000'000'000;
    full.temperatureCelsius = 71;
    full.availableSparePercent = 4;
    full.mediaErrors = 3;
    full.unsafeShutdowns = 40;
    full.reallocatedSectors = 12;
    // A zero is a known count and differs from an unset one, so it must survive the round trip.
    full.pendingSectors = 0;
    full.uncorrectableSectors = 1;
    // A warning that carries no count is stored with 0.
    full.warnings = {{"mediaErrors", 3}, {"Running too hot", 0}, {"attributeFailing:Reallocated Sectors Count", 0}};
    return {full, reading("WD Blue|500107862016", at("2025-03-02T18:00:05Z"))};
}

TEST(DriveHealthHistoryReading, IdentityAndCapture) {
    DriveHealth health;
    health.model = "WD Blue";
    EXPECT_EQ(health.driveID("Disk", 500), "WD Blue|500");
    health.serialNumber = "AB 12-3";
    EXPECT_EQ(health.driveID("Disk", 500), "serial:AB 12-3");
    // The name passed in is used only when there is neither a serial number nor a model; the size
    // is added whenever the serial number is missing.
    EXPECT_EQ(DriveHealth().driveID("Backup Disk", 9'000'000'000'000), "Backup Disk|9000000000000");

    // The first attribute of an id counts; a key given twice keeps the larger value.
    health.status = DriveHealth::Status::verified;
    health.mediaErrors = 2;
    health.attributes = {
        {.id = 5, .current = 10, .worst = 10, .threshold = 36, .raw = 0x1'0000'0008},
        {.id = 5, .current = 100, .worst = 100, .threshold = 36, .raw = 30},
        {.id = 197, .current = 100, .worst = 100, .threshold = 0, .raw = 0},
        {.id = 196, .current = 5, .worst = 5, .threshold = 36, .raw = 0},
    };
    const DriveHealthReading r = DriveHealthReading::capture("id", health, at("2026-01-01T00:00:00Z"));
    // The first entry for 5 has raw 0x1'0000'0008, which counts as 8. The warning below says 30,
    // because there the second entry's larger count wins.
    EXPECT_EQ(r.reallocatedSectors, 8);
    EXPECT_EQ(r.pendingSectors, 0);
    EXPECT_EQ(r.uncorrectableSectors, std::nullopt);
    EXPECT_EQ(r.mediaErrors, 2);
    const std::map<std::string, std::int64_t> expected{
        {"mediaErrors", 2},
        {"reallocatedSectors", 30},
        {"attributeFailing:Reallocated Sectors Count", 0},
        {"attributeFailing:Reallocation Event Count", 0},
    };
    // The first 5 and the 196 fail with current 10 and 5 against threshold 36. Attribute 197 has a
    // count of 0, which fills pendingSectors but raises no warning.
    EXPECT_EQ(r.warnings, expected);
}

TEST(DriveHealthHistoryStore, WritesTheGoldenBytesAndReadsThemBack) {
    TempTree tree;
    // The test makes neither folder, so recording has to create both.
    DriveHealthHistoryStore store(tree.path("support/nested"));
    // Two days after the first golden reading, so neither is old enough to be dropped.
    const Date now = at("2025-03-03T00:00:00Z");
    const History written = record(store, goldenReadings(), now);
    EXPECT_EQ(written, goldenReadings());
    // Comparing bytes also fixes key order, spacing and number format, which a comparison of
    // parsed readings would miss.
    EXPECT_EQ(contents(store.fileURL()), contents(kGolden));
    struct stat info {};
    ASSERT_EQ(::stat(store.fileURL().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Reading the fixture from a folder of its own shows that the stored format loads without help
    // from what this store just wrote.
    std::filesystem::copy_file(kGolden, tree.makeDir("golden") + "/drive-health-history-v1.json",
                               std::filesystem::copy_options::none);
    DriveHealthHistoryStore golden(tree.path("golden"));
    EXPECT_EQ(load(golden, now), goldenReadings());
}

TEST(DriveHealthHistoryStore, KeepsOneReadingPerDriveAndLocalDay) {
    // Days are counted in local time, so the zone must be fixed or the result would depend on the
    // machine.
    test::ZoneGuard zone("Europe/Berlin");
    TempTree tree;
    DriveHealthHistoryStore store(tree.root());
    // 29 March 2026: clocks go forward at 02:00 in Berlin.
    const Date beforeMidnight = at("2026-03-28T22:30:00Z");  // 23:30 on the 28th
    const Date afterMidnight = at("2026-03-28T23:10:00Z");   // 00:10 on the 29th, the same UTC day
    const Date lateThatDay = at("2026-03-29T21:50:00Z");     // 23:50 on the 29th
    record(store, {reading("a", beforeMidnight), reading("b", beforeMidnight)}, lateThatDay);
    record(store, {reading("a", afterMidnight)}, lateThatDay);
    const History history = record(store, {reading("a", lateThatDay, DriveHealth::Status::failing)}, lateThatDay);
    // The 00:10 reading gives way to the one at 23:50 on the same Berlin day, while 23:30 on the
    // 28th stays. Grouping by UTC day would have put 00:10 with 23:30 instead.
    EXPECT_EQ(history, (History{reading("a", beforeMidnight), reading("b", beforeMidnight),
                                reading("a", lateThatDay, DriveHealth::Status::failing)}));

    // Two drives of one model and size are one identity: the later reading stays.
    const History shared = record(store, {reading("M|1", lateThatDay), reading("M|1", lateThatDay, DriveHealth::Status::failing)},
                                  lateThatDay);
    EXPECT_EQ(std::count_if(shared.begin(), shared.end(), [](const auto& r) { return r.driveID == "M|1"; }), 1);
    // Both readings have the same time, so their order in the list decides which one stays.
    EXPECT_EQ(shared.back(), reading("M|1", lateThatDay, DriveHealth::Status::failing));
    EXPECT_EQ(load(store, lateThatDay), shared);
}

TEST(DriveHealthHistoryStore, DropsReadingsTwoYearsOldAndKeepsFutureOnes) {
    TempTree tree;
    DriveHealthHistoryStore store(tree.root());
    const Date now = at("2026-06-01T12:00:00Z");
    // The limit is 63,072,000 seconds, 730 days of 86,400. A reading exactly that old goes; one a
    // second younger stays.
    const DriveHealthReading keptOld = reading("a", Date::since1970(now.timeIntervalSince1970() - 63'071'999));
    const DriveHealthReading dropped = reading("b", Date::since1970(now.timeIntervalSince1970() - 63'072'000));
    const DriveHealthReading future = reading("c", at("9999-12-31T23:59:59Z"));
    tree.writeFile(DriveHealthHistoryFile::kFileName, json::encodeTessik(History{dropped, keptOld, future}));
    EXPECT_EQ(load(store, now), (History{keptOld, future}));
    // Loading never rewrites the file; the next record drops the old reading.
    EXPECT_EQ(DriveHealthHistoryFile::read(tree.root())->size(), 3u);
    record(store, {reading("d", now)}, now);
    // The new reading lands between the old and the future one: the file is ordered by time, not
    // by when a reading was added.
    EXPECT_EQ(*DriveHealthHistoryFile::read(tree.root()), (History{keptOld, reading("d", now), future}));
}

TEST(DriveHealthHistoryStore, AnEmptyRecordLeavesTheFileAlone) {
    TempTree tree;
    DriveHealthHistoryStore store(tree.root());
    const Date now = at("2026-06-01T12:00:00Z");
    record(store, {reading("a", now)}, now);
    // With the modification time set far back, even a rewrite within the same second would show.
    tree.setModified(DriveHealthHistoryFile::kFileName, 1'700'000'000);
    struct stat before {};
    ASSERT_EQ(::stat(store.fileURL().c_str(), &before), 0);
    EXPECT_EQ(record(store, {}, now), History{reading("a", now)});
    struct stat after {};
    ASSERT_EQ(::stat(store.fileURL().c_str(), &after), 0);
    // An unchanged inode shows that the file was not replaced by a new one under the same name.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(DriveHealthHistoryStore, AFailedWriteIsSilentAndStillMerges) {
    TempTree tree;
    // No folder can be made below a regular file, so the write fails for any user, root included.
    tree.writeFile("blocker", "a file where the folder should be");
    DriveHealthHistoryStore store(tree.path("blocker/support"));
    const Date now = at("2026-06-01T12:00:00Z");
    EXPECT_EQ(record(store, {reading("a", now)}, now), History{reading("a", now)});
    // Nothing reached the disk and load finds nothing, so the merged result above is not kept in
    // the store's memory.
    EXPECT_EQ(load(store, now), History{});
}

// Each unreadable file reads as no history; the next record sets it aside
// under a name of its own before it writes the new history.
TEST(DriveHealthHistoryStore, SetsAnUnreadableFileAside) {
    // A valid entry that the cases build on, so that each file is refused for the one reason its
    // name gives.
    const std::string good = R"({"driveID": "d", "capturedAt": "2026-05-01T09:30:00Z", "status": "verified", "warnings": {}})";
    struct Case {
        const char* what;
        std::function<void(const TempTree&)> make;
    };
    const std::vector<Case> cases{
        {"truncated", [&](const TempTree& t) { t.writeFile(DriveHealthHistoryFile::kFileName, "[" + good.substr(0, 30)); }},
        {"not an array", [&](const TempTree& t) { t.writeFile(DriveHealthHistoryFile::kFileName, good); }},
        {"a bad status",
         [&](const TempTree& t) {
             // The first entry is valid, yet the whole file is refused: one bad entry does not
             // leave a partial history.
             t.writeFile(DriveHealthHistoryFile::kFileName,
                         "[" + good + R"(, {"driveID": "d", "capturedAt": "2026-05-01T09:30:00Z", "status": "fine", "warnings": {}}])");
         }},
        {"a bad date",
         [&](const TempTree& t) {
             t.writeFile(DriveHealthHistoryFile::kFileName,
                         R"([{"driveID": "d", "capturedAt": "yesterday", "status": "verified", "warnings": {}}])");
         }},
        {"no warnings",
         [&](const TempTree& t) {
             // The warnings key is required even when there are none; the valid entry carries an
             // empty object.
             t.writeFile(DriveHealthHistoryFile::kFileName,
                         R"([{"driveID": "d", "capturedAt": "2026-05-01T09:30:00Z", "status": "verified"}])");
         }},
        {"a folder", [&](const TempTree& t) { t.makeDir(DriveHealthHistoryFile::kFileName); }},
        {"a link",
         [&](const TempTree& t) {
             // The target holds a valid history, so it is the link itself that is refused.
             t.writeFile("elsewhere.json", "[" + good + "]");
             t.symlink("elsewhere.json", DriveHealthHistoryFile::kFileName);
         }},
        {"over 16 MiB",
         [&](const TempTree& t) {
             // Spaces are legal JSON padding, so only the size can make this file unreadable.
             t.writeFile(DriveHealthHistoryFile::kFileName, "[" + good + std::string(16 * 1024 * 1024, ' ') + "]");
         }},
    };
    const Date now = at("2026-06-01T12:00:00Z");
    const std::string aside = "drive-health-history-v1.unreadable-" +
                              std::to_string(static_cast<std::int64_t>(now.timeIntervalSince1970()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        c.make(tree);
        DriveHealthHistoryStore store(tree.root());
        EXPECT_EQ(load(store, now), History{});
        // Taking the expected name first forces the store to pick another, with -2 added, instead
        // of overwriting an earlier file.
        tree.writeFile(aside + ".json", "an earlier one, kept");
        EXPECT_EQ(record(store, {reading("a", now)}, now), History{reading("a", now)});
        EXPECT_EQ(contents(tree.path(aside + ".json")), "an earlier one, kept");
        // symlink_status looks at the entry itself, so a link that was moved aside counts without
        // following it.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(tree.path(aside + "-2.json"))));
        EXPECT_EQ(*DriveHealthHistoryFile::read(tree.root()), History{reading("a", now)});
    }
}

}  // namespace
}  // namespace dravik
