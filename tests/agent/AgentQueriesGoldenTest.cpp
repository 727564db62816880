/*
 * Builds a fixed installation history in the fixture's constructor, runs agent queries over it and
 * compares the serialised replies with kept files. The constructor writes three files: cleanup
 * receipts, capacity readings and the storage story. Their values come from loop counters and the
 * fixed clock, so the same bytes should come out on each run, and changing a formula there means
 * writing the kept replies anew. One test goes through the MCP server instead of calling the
 * queries directly, and the last one replaces the saved files between calls to show that they are
 * read again.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include "AgentQueriesFixture.h"
#include "AgentTestSupport.h"
#include "FakeAppLauncher.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentMailbox.h"
#include "agent/AgentQueries.h"
#include "storage/StorageFolderSize.h"

namespace dravik {
namespace {

constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t kTotal = 500 * GB;
constexpr double kDay = 86'400;

// Replies are compared byte for byte with the ones kept in the fixtures
// folder; DRAVIK_WRITE_GOLDEN_REPLIES=1 writes them anew instead.
std::string goldenPath(const std::string& name) {
    return std::string(DRAVIK_TEST_DIR) + "/fixtures/golden-replies/" + name + ".json";
}

// The newline added here is part of the kept file, and the comparison adds it to the reply as
// well; change both places together. In writing mode the function returns before it compares, so
// such a run proves nothing about the replies.
void expectGolden(const std::string& name, const std::string& reply) {
    // Only the presence of the variable counts, not its value: setting it to 0 also rewrites the
    // files.
    if (std::getenv("DRAVIK_WRITE_GOLDEN_REPLIES")) {
        // The stream does not create folders, so the fixtures folder has to exist. Binary mode
        // keeps the bytes as they are on each platform.
        std::ofstream(goldenPath(name), std::ios::binary) << reply << '\n';
        return;
    }
    std::ifstream in(goldenPath(name), std::ios::binary);
    ASSERT_TRUE(in) << goldenPath(name);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), reply + '\n') << name;
}

// Makes a readable, repeatable ID: kind 3 and n 101 give 00000003-0000-4000-8000-000000000065. The
// text is 36 characters plus the closing zero, which fits the 40 bytes. Each sort of object here
// has its own kind, so a receipt and a plan with the same n still differ.
Uuid fixedID(unsigned kind, unsigned n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", kind, n);
    return *Uuid::parse(text);
}

StorageFolderSize folderOf(const std::string& path, std::int64_t bytes, std::vector<StorageFolderSize> children = {}) {
    return StorageFolderSize{"usage://" + path, path.substr(path.rfind('/') + 1), path, bytes, std::move(children)};
}

// The agent queries over a long-used installation's saved files, all made
// from fixed numbers: receipts with recovery rows, capacity readings, and a
// Story of maps (with folders) and readings.
class AgentQueriesGolden : public test::AgentQueriesTest {
protected:
    AgentQueriesGolden() {
        // Leaves out the external disk, so the replies don't depend on its temporary mount path.
        volumes = {startup};
        std::vector<CleanupRecord> receipts;
        for (unsigned r = 0; r < 60; ++r) {
            CleanupRecord record;
            record.id = fixedID(1, r);
            record.planID = fixedID(2, r);
            // 37 and 60 share no factor, so the 60 receipts fall on 60 different days, but out of
            // order: r = 1 is 37 days old and r = 2 is 14. The file order is therefore not the
            // time order.
            record.completedAt = now - (r * 37 % 60) * kDay - r;
            record.origin = r % 3 == 0 ? CleanupOrigin::manual : CleanupOrigin::maintainMode;
            record.volumeID = "startup-id";
            record.volumeName = "Computer";
            record.volumeRootPath = "/";
            record.categories = {ScanCategory::caches, ScanCategory::logs};
            record.recoveryState = r % 5 == 0 ? RecoveryState::restored : RecoveryState::available;
            for (unsigned i = 0; i < 6; ++i) {
                RecoveryItem item;
                // Six items per receipt stay below the step of 100, so item IDs and Trash names
                // never collide between receipts.
                item.id = fixedID(3, r * 100 + i);
                // The accented letters and the quotes in the failure further down make the kept
                // replies cover UTF-8 and JSON escaping.
                item.displayName = "cache-" + std::to_string(i) + " \u00e9t\u00e9";
                item.originalPath = "/home/u/.cache/app" + std::to_string(r) + "/cache-" + std::to_string(i);
                item.recoveryPath = "/home/u/.local/share/Trash/files/cache-" + std::to_string(r * 100 + i);
                item.size = 1'000'003 * (i + 1) + r;
                item.itemCount = i + 1;
                item.trashArrivalTime = (now - r * kDay).timeIntervalSince1970();
                record.recoveryItems.push_back(item);
                // Keeps the receipt's total equal to the sum of its items: 21 x 1,000,003 + 6r,
                // which is 21,000,069 for r = 1.
                record.movedBytes += item.size;
                record.movedItemCount += 1;
            }
            // Applies to nine receipts, 3, 10 and so on up to 59. It must come after the item
            // loop: the recovery rows go, but the moved totals they added stay. It also overrides
            // the state set above, so receipt 10 ends as unavailable although 10 is a multiple of
            // 5.
            if (r % 7 == 3) {
                record.permanentlyRemovedBytes = 12'345'678 + r;
                record.permanentlyRemovedItemCount = 2;
                record.permanentlyRemovedAt = record.completedAt + 3600;
                record.recoveryItems.clear();
                record.recoveryState = RecoveryState::unavailable;
            }
            if (r % 11 == 4)
                record.failures.push_back({fixedID(4, r), "locked \"file\"", "It is open in another app."});
            receipts.push_back(record);
        }
        writeReceipts(receipts);

        std::vector<CapacitySample> samples;
        // Readings are four hours apart, from 1,600 hours ago up to four hours ago. Used space
        // climbs from 300 GB to 338.703 GB (399 x 97 MB), so the remainder by 40 GB never wraps at
        // this count. The cast keeps the product out of 32-bit range.
        for (int i = 0; i < 400; ++i)
            samples.push_back({now - (400 - i) * 3600.0 * 4, "startup-id", kTotal,
                               kTotal - 300 * GB - (static_cast<std::int64_t>(i) * 97'000'000) % (40 * GB)});
        writeCapacity(samples);

        std::vector<StorageStoryCheckpoint> story;
        // Twelve maps, five days apart, from 60 days ago to 5 days ago, while used space grows by
        // 2 GB a map from 300 to 322 GB.
        for (int m = 0; m < 12; ++m) {
            const Date at = now - (60 - 5 * m) * kDay;
            const std::int64_t used = 300 * GB + m * 2 * GB;
            StorageStoryCheckpoint::Fields f;
            f.id = StorageStoryCheckpoint::mapID("startup-id", 1 + m, 13, DiskMapAccessLevel::full, at);
            f.capturedAt = at;
            f.volumeID = "startup-id";
            f.source = StorageStorySource::diskMap;
            f.storage = StorageSnapshot{kTotal, kTotal - used};
            f.accessLevel = DiskMapAccessLevel::full;
            f.scannerRevision = 13;
            f.mappedBytes = used - GB;
            f.domains = {{StorageDomain::media, 10 * GB + m * GB},
                         {StorageDomain::documents, 5 * GB},
                         {StorageDomain::developerData, 20 * GB + std::int64_t{m} * 500'000'000}};
            std::vector<StorageFolderSize> projects;
            // A project grows by p x 90 MB per map: p0 stays at 1 GB throughout, while p7 goes
            // from 8 GB to 14.93 GB at the last map.
            for (int p = 0; p < 8; ++p)
                projects.push_back(folderOf("/home/u/src/p" + std::to_string(p), (p + 1) * GB + std::int64_t{m} * p * 90'000'000));
            f.folders = folderOf("/", used - GB,
                                 {folderOf("/home", used / 2,
                                           {folderOf("/home/u", used / 2 - GB,
                                                     {folderOf("/home/u/src", 40 * GB + m * GB, std::move(projects)),
                                                      folderOf("/home/u/Videos", 10 * GB + m * GB)})}),
                                  folderOf("/usr", 30 * GB)});
            story.emplace_back(f);
            StorageStoryCheckpoint::Fields reading;
            // A plain reading follows each map by one day with 1 GB more used, so the story
            // alternates between the two sources in time order.
            reading.id = StorageStoryCheckpoint::readingID("startup-id", at + kDay);
            reading.capturedAt = at + kDay;
            reading.volumeID = "startup-id";
            reading.source = StorageStorySource::capacityReading;
            reading.storage = StorageSnapshot{kTotal, kTotal - used - GB};
            story.emplace_back(reading);
        }
        writeStory(story);
    }

    static std::string reply(const Json& structured) { return AgentMCPServer::serialize(structured); }
};

TEST_F(AgentQueriesGolden, StorageChangesAndReceiptsReplies) {
    const struct {
        const char* name;
        std::optional<std::string> since;
        std::optional<std::string> path;
        int limit;
    } changes[] = {
        {"storage-changes", std::nullopt, std::nullopt, 10},
        {"storage-changes-30d", "30d", std::nullopt, 25},
        {"storage-changes-folder", "45d", "/home/u/src", 10},
    };
    for (const auto& c : changes)
        expectGolden(c.name, reply(AgentQueries::storageChanges(source(), c.since, std::nullopt, c.path, c.limit)));
    expectGolden("cleanup-receipts", reply(AgentQueries::cleanupReceipts(source(), 10)));
    expectGolden("cleanup-receipts-50", reply(AgentQueries::cleanupReceipts(source(), 50)));
}

TEST_F(AgentQueriesGolden, CleanupStatusReplyOfACompletedProposal) {
    test::SteppingClock clock(now);
    AgentMailbox mailbox(base + "/Agent", clock);
    AgentDataSource s = source();
    // Replaces the fixture's live reading with 150 GB available for this server alone.
    s.liveStorage = [](const std::string&) { return StorageSnapshot{kTotal, 150 * GB}; };
    AgentMCPServer server(s, AgentAppLink(mailbox, std::make_shared<test::FakeAppLauncher>()), clock);
    // An MCP session opens with initialize, so it is sent before the first tool call.
    server.handle({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", Json::object()}});
    // The two receipts differ in kind: 3 was permanently removed and has no recovery rows, while 8
    // is still available with six.
    for (const unsigned receipt : {3u, 8u}) {
        AgentProposal proposal = test::makeProposal(AgentProposal::State::completed, now - 600);
        proposal.id = fixedID(5, receipt);
        proposal.ownerPID = 1;
        proposal.volumeName = "Computer";
        proposal.receiptID = fixedID(1, receipt);
        // Differs on purpose from the receipts' own totals, 21,000,081 bytes for receipt 3 and
        // 21,000,111 for receipt 8, so the two sources can be told apart in a reply.
        proposal.movedBytes = 6'000'000;
        proposal.movedItemCount = 6;
        mailbox.save(proposal);
        const Json message = {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/call"},
                              {"params", {{"name", "cleanup_status"},
                                          {"arguments", {{"proposal_id", proposal.id.string()}}}}}};
        expectGolden("cleanup-status-" + std::to_string(receipt), AgentMCPServer::serialize(*server.handle(message)));
    }
}

// Nothing is kept between calls: a file replaced under the same name, even
// with the old one's size and modification time, is read again.
TEST_F(AgentQueriesGolden, AFileReplacedBetweenTwoCallsIsReadAfresh) {
    namespace fs = std::filesystem;
    // Puts the old modification time back after the write, so the time can't give the change away.
    // The size is left to follow the new content. The file must already exist, or last_write_time
    // throws.
    const auto replaced = [&](const std::string& name, const std::function<void()>& write) {
        const fs::path file = base + "/" + name;
        const auto written = fs::last_write_time(file);
        write();
        fs::last_write_time(file, written);
    };
    CleanupRecord only;
    only.id = fixedID(1, 900);
    only.planID = fixedID(2, 900);
    only.completedAt = now - kDay;
    only.movedBytes = 5'000'000'000;
    only.movedItemCount = 1;
    // The count is of saved receipts, not of listed ones: 60 with a limit of 10.
    EXPECT_EQ(AgentQueries::cleanupReceipts(source(), 10)["count"], 60);
    replaced("cleanup-history.json", [&] { writeReceipts({only}); });
    const Json receipts = AgentQueries::cleanupReceipts(source(), 10);
    EXPECT_EQ(receipts["count"], 1);
    EXPECT_EQ(receipts["receipts"][0]["receipt_id"], only.id.string());

    const Json before = AgentQueries::storageChanges(source(), "30d", std::nullopt, std::nullopt, 10);
    // Writes empty lists rather than deleting the files. Without maps to compare, the later reply
    // loses by_area.
    replaced("capacity-history-v1.json", [&] { writeCapacity({}); });
    replaced("storage-story-v1.json", [&] { writeStory({}); });
    const Json after = AgentQueries::storageChanges(source(), "30d", std::nullopt, std::nullopt, 10);
    EXPECT_TRUE(before.contains("by_area"));
    EXPECT_FALSE(after.contains("by_area"));
    EXPECT_NE(before, after);
}

}  // namespace
}  // namespace dravik
