/*
 * Tests how MaintainModePreferences is read and written as JSON, both alone and nested in
 * AppPreferences, and how its enums map to byte counts and scan categories. Altered records are
 * made by encoding a default value to a Json document, editing that and decoding its text. The
 * nested record is all or nothing: left out, it reads as the defaults, but once present it must
 * have its required keys.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "core/AppPreferences.h"
#include "core/MaintainModePreferences.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

// Goes through text, so an edited document passes the same decoder as stored settings would.
MaintainModePreferences decodedMaintain(const Json& j) { return json::decodeText<MaintainModePreferences>(j.dump()); }

// A proposal with its required keys and none of the optional ones: volumeID, volumeName,
// noticeClock and the item's expectedModifiedAt are left out. Tests add or erase keys from here.
Json proposalJson() {
    return Json::parse(R"({
        "id": "0D15C0DE-0000-4000-8000-0000000000AA",
        "createdAt": "2026-12-15T11:20:35Z",
        "scheduledFor": "2026-12-16T11:20:35Z",
        "snapshotID": "0D15C0DE-0000-4000-8000-0000000000BB",
        "items": [{"path": "/home/person/Library/Caches/x", "category": "caches", "expectedSize": 4096,
                   "fileSystemIdentity": {"deviceID": 1, "fileID": 2}}],
        "reviewCandidateCount": 3,
        "reviewCandidateBytes": 12000
    })");
}

TEST(MaintainModePreferences, PreferencesWithoutItReadTheDefaults) {
    // The key maintainMode is missing as a whole, which is allowed; an empty object under it would
    // fail for lack of its required keys.
    const AppPreferences p = json::decodeText<AppPreferences>(R"({"completedOnboarding": true})");
    const MaintainModePreferences& m = p.maintainMode;
    EXPECT_FALSE(m.enabled);
    EXPECT_EQ(m.operation, MaintainModeOperation::remindersOnly);
    EXPECT_EQ(m.cadence, MaintainModeCadence::weekly);
    EXPECT_EQ(m.categories, (std::set{MaintainModeCategory::applicationCaches, MaintainModeCategory::oldLogs,
                                      MaintainModeCategory::oldInstallers}));
    EXPECT_EQ(bytes(m.automaticLimit), 10'000'000'000);
    EXPECT_EQ(m.advanceNoticeHours, 24);
    EXPECT_FALSE(m.permanentlyRemoveStagedItems);
    EXPECT_EQ(m.trashGraceDays, 7);
    // All of these are optionals, and a single one that holds a value makes the whole expression
    // true.
    EXPECT_FALSE(m.lastEvaluationAt || m.nextEvaluationAt || m.lastAutomaticCleanupAt || m.pendingProposal ||
                 m.freeSpaceFloor || m.floorAlert);
}

TEST(MaintainModePreferences, RequiredKeysAndRawValuesAreStrict) {
    const Json good = json::encode(MaintainModePreferences());
    // Shows that the undamaged record reads, so each failure in the loop below comes from the
    // damage alone.
    EXPECT_EQ(decodedMaintain(good), MaintainModePreferences());
    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, which is why the lambdas
        // below call proposalJson() themselves.
        void (*damage)(Json&);
        const char* keyPath;
    };
    // The path names the element as well as the key: the defaults hold three categories, at 0 to
    // 2, so the one pushed on is reported as categories[3].
    const Case cases[] = {
        {"no trashGraceDays", [](Json& j) { j.erase("trashGraceDays"); }, "trashGraceDays"},
        {"cadence not a raw value", [](Json& j) { j["cadence"] = "fortnightly"; }, "cadence"},
        {"cadence in another case", [](Json& j) { j["cadence"] = "Weekly"; }, "cadence"},
        {"unknown category", [](Json& j) { j["categories"].push_back("largeFiles"); }, "categories[3]"},
        {"unknown floor", [](Json& j) { j["freeSpaceFloor"] = "tenGB"; }, "freeSpaceFloor"},
        {"proposal item without identity",
         [](Json& j) {
             // The default record has no proposal, so a complete one goes in first and then loses
             // a single key, which leaves that key as the only fault.
             j["pendingProposal"] = proposalJson();
             j["pendingProposal"]["items"][0].erase("fileSystemIdentity");
         },
         "pendingProposal.items[0].fileSystemIdentity"},
        {"proposal without reviewCandidateBytes",
         [](Json& j) {
             j["pendingProposal"] = proposalJson();
             j["pendingProposal"].erase("reviewCandidateBytes");
         },
         "pendingProposal.reviewCandidateBytes"},
        {"floor alert without freeBytes", [](Json& j) { j["floorAlert"] = Json{{"at", "2026-12-15T11:20:35Z"}}; },
         "floorAlert.freeBytes"},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so no damage carries over to the next.
        Json j = good;
        c.damage(j);
        try {
            decodedMaintain(j);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const json::DecodeError& e) {
            // The path is relative to the record being decoded, so it does not begin with
            // maintainMode.
            EXPECT_EQ(e.path(), c.keyPath) << c.name;
        }
        // And with it the whole settings record.
        EXPECT_THROW(json::decodeText<AppPreferences>(Json{{"maintainMode", j}}.dump()), json::DecodeError) << c.name;
    }
}

TEST(MaintainModePreferences, OptionalsMayBeMissingOrNullAndNumbersAreTakenAsStored) {
    Json j = json::encode(MaintainModePreferences());
    j["pendingProposal"] = proposalJson();
    // Null and missing must read alike: volumeName is null here, while volumeID and noticeClock
    // are not there at all.
    j["pendingProposal"]["volumeName"] = nullptr;
    j["advanceNoticeHours"] = 0;
    // A negative number of days is kept as it is; reading neither clamps nor refuses it, so code
    // that uses the value has to cope with it.
    j["trashGraceDays"] = -3;
    j["floorAlert"] = Json{{"at", "2026-12-15T11:20:35Z"}, {"freeBytes", 5}, {"reviewedAt", nullptr}};
    j["lastEvaluationAt"] = nullptr;
    const MaintainModePreferences m = decodedMaintain(j);
    // ASSERT stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(m.pendingProposal);
    EXPECT_FALSE(m.pendingProposal->volumeID || m.pendingProposal->volumeName || m.pendingProposal->noticeClock);
    EXPECT_FALSE(m.pendingProposal->items.at(0).expectedModifiedAt);
    EXPECT_EQ(m.pendingProposal->items.at(0).fileSystemIdentity, (FileSystemIdentity{1, 2}));
    EXPECT_EQ(m.advanceNoticeHours, 0);
    EXPECT_EQ(m.trashGraceDays, -3);
    EXPECT_EQ(m.floorAlert->freeBytes, 5);
    EXPECT_FALSE(m.floorAlert->reviewedAt);
    EXPECT_FALSE(m.lastEvaluationAt);
    EXPECT_EQ(decodedMaintain(json::encode(m)), m);
}

TEST(MaintainModePreferences, WritingLeavesAbsentOptionalsOutAndReadsBackEqual) {
    MaintainModePreferences m;
    m.enabled = true;
    m.operation = MaintainModeOperation::automaticAfterNotice;
    m.categories = {MaintainModeCategory::oldLogs};
    // 1797333635 seconds after 1970 is 2026-12-15T11:20:35Z, the createdAt of the proposal.
    m.nextEvaluationAt = Date::since1970(1797333635);
    m.pendingProposal = json::decodeText<MaintainProposal>(proposalJson().dump());
    m.pendingProposal->noticeClock = ContinuousClockReading{"boot", 42};
    // The written text is parsed again to look at its keys: comparing decoded values could not
    // tell a key left out from one written as null.
    Json j = Json::parse(json::encodeTessik(m));
    EXPECT_FALSE(j.contains("freeSpaceFloor"));
    EXPECT_FALSE(j.contains("floorAlert"));
    EXPECT_FALSE(j["pendingProposal"].contains("volumeID"));
    EXPECT_EQ(j["categories"], Json::array({"oldLogs"}));
    EXPECT_EQ(j["operation"], "automaticAfterNotice");
    EXPECT_EQ(json::decodeText<MaintainModePreferences>(j.dump()), m);

    // The same record must also survive as a part of the whole settings.
    AppPreferences p;
    p.maintainMode = m;
    EXPECT_EQ(json::decodeText<AppPreferences>(json::encodeTessik(p)), p);
}

TEST(MaintainModePreferences, LookupsOfBytesAndCategories) {
    // The sizes are decimal: 5 GB is 5 * 10^9 bytes, not 5 * 2^30.
    EXPECT_EQ(bytes(MaintainAutomaticLimit::fiveGB), 5'000'000'000);
    EXPECT_EQ(bytes(MaintainAutomaticLimit::twentyFiveGB), 25'000'000'000);
    EXPECT_EQ(bytes(MaintainFreeSpaceFloor::twentyGB), 20'000'000'000);
    EXPECT_EQ(bytes(MaintainFreeSpaceFloor::hundredGB), 100'000'000'000);
    // Every maintain category maps to a scan category and back to itself, so no two of them may
    // share one. The way back is partial: the four scan categories in the next loop have no
    // counterpart and give nothing.
    for (auto category : json::allCases<MaintainModeCategory>())
        EXPECT_EQ(maintainCategory(scanCategory(category)), category);
    for (auto category : {ScanCategory::trash, ScanCategory::leftovers, ScanCategory::largeFiles, ScanCategory::developer})
        EXPECT_FALSE(maintainCategory(category)) << rawValue(category);
    EXPECT_EQ(scanCategory(MaintainModeCategory::oldInstallers), ScanCategory::installers);
}

TEST(MaintainModePreferences, ProposalItemsHashOverAllFiveFields) {
    const MaintainProposalItem item{"/a", ScanCategory::caches, 10, Date::since1970(5), {1, 2}};
    // One copy for each field, and each copy then differs from item in that field alone. A field
    // left out of the hash would make its variant hash like item.
    std::vector<MaintainProposalItem> variants(5, item);
    variants[0].path = "/b";
    variants[1].category = ScanCategory::logs;
    variants[2].expectedSize = 11;
    variants[3].expectedModifiedAt.reset();
    variants[4].fileSystemIdentity.fileID = 3;
    const std::hash<MaintainProposalItem> hash;
    std::unordered_set<MaintainProposalItem> set{item, item};
    for (const auto& v : variants) {
        // Unequal values may share a hash in general, so this holds for these chosen values and is
        // no rule for others.
        EXPECT_NE(hash(v), hash(item));
        set.insert(v);
    }
    // The second item in the initializer is a duplicate and is dropped: one item and five variants
    // make 6. Equality must tell the variants apart as well.
    EXPECT_EQ(set.size(), 6u);
    EXPECT_TRUE(set.contains(MaintainProposalItem(item)));
}

}  // namespace
}  // namespace dravik
