/*
 * Checks how cleanup receipts and plans are stored as JSON and how they change in memory. Receipts
 * are decoded from full, minimal, older and damaged input, and the two fixtures must encode back
 * to the same text. The plan tests follow listingParts, which asks an analyzer for the copies in
 * each build folder not yet listed, then fills the item or drops it; FakeAnalyzer answers from a
 * map, without a disk. Further tests cover the order of added items, the review count and the
 * removal of failure rows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "core/CleanupPlan.h"
#include "core/CleanupRecord.h"
#include "core/json/JsonCoding.h"
#include "platform/Cancellation.h"

namespace dravik {
namespace {

// Used to push sums past the range of the type; the expected results stay at this value instead of
// wrapping round.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The parse result is dereferenced unchecked, so text must be a valid UUID.
Uuid id(const char* text) { return *Uuid::parse(text); }

TEST(Receipts, FullFileDecodesEveryFieldAndEncodesBackByteForByte) {
    const std::string golden = test::fixture("receipts-full.json");
    auto receipts = json::decodeText<std::vector<CleanupRecord>>(golden);
    // ASSERT ends the test on a wrong count, since the next line would index an empty list.
    ASSERT_EQ(receipts.size(), 1u);
    const CleanupRecord& r = receipts[0];
    EXPECT_EQ(r.origin, CleanupOrigin::maintainMode);
    EXPECT_EQ(r.categories, (std::vector{ScanCategory::caches, ScanCategory::developer}));
    EXPECT_EQ(r.recoveryState, RecoveryState::partial);
    EXPECT_EQ(r.restoredAt->iso8601(), "2026-12-16T09:00:00Z");
    EXPECT_EQ(r.permanentlyRemovedAt->iso8601(), "2026-12-22T09:00:00Z");
    EXPECT_EQ(r.movedLocationCount, 3);
    EXPECT_TRUE(r.finalRemovalRan);
    // The largest unsigned 64-bit value fits neither a signed integer nor, exactly, a double, so
    // decoding through either would show up here.
    EXPECT_EQ(r.completedClock,
              (ContinuousClockReading{"0b6f6a5e-3f4e-4d6c-9a59-2b1f1d1c0e0f", std::numeric_limits<std::uint64_t>::max()}));
    ASSERT_EQ(r.recoveryItems.size(), 1u);
    const RecoveryItem& item = r.recoveryItems[0];
    // Compared exactly: decoding has to give the very double that the literal stands for.
    EXPECT_EQ(item.trashArrivalTime, 1797333635.123456);
    EXPECT_EQ(item.wasSubstituted, true);
    EXPECT_EQ(item.mergesInto, "/home/person/src/demo/target");
    EXPECT_EQ(item.contentsSummary, "3 old copies of 2 crates");
    ASSERT_EQ(r.recoveryFailures.size(), 1u);
    EXPECT_EQ(r.recoveryFailures[0].id, CleanupFailure::finalRemovalStoppedID);
    // The id is spelled out because receipts on disk contain it. If the constant changed, rows
    // already stored would no longer be recognized as the marker.
    EXPECT_EQ(CleanupFailure::finalRemovalStoppedID.string(), "0D15C0DE-F1A1-4E00-8000-000000000001");

    // Comparing text also covers key order, spacing and the form of numbers, which comparing
    // decoded values would miss.
    EXPECT_EQ(json::encodeTessik(receipts), golden);
}

TEST(Receipts, EveryOptionalAbsentIsLeftOutOfTheFile) {
    const std::string golden = test::fixture("receipts-minimal.json");
    auto receipts = json::decodeText<std::vector<CleanupRecord>>(golden);
    const CleanupRecord& r = receipts.at(0);
    EXPECT_FALSE(r.volumeID || r.volumeName || r.volumeRootPath || r.restoredAt || r.permanentlyRemovedAt ||
                 r.completedClock);
    const RecoveryItem& item = r.recoveryItems.at(0);
    EXPECT_FALSE(item.fileSystemIdentity || item.trashArrivalTime || item.wasSubstituted || item.mergesInto ||
                 item.contentsSummary);
    // Encoding may add nothing that the fixture lacks, so an absent field can't come back as null
    // or as a default.
    EXPECT_EQ(json::encodeTessik(receipts), golden);
}

// What the oldest receipts hold: only the keys that were always required.
Json legacyReceipt() {
    // The key someLaterKey shows that decoding passes over keys it doesn't know.
    return Json::parse(R"({
        "id": "0D15C0DE-0000-4000-8000-0000000000AA",
        "planID": "0D15C0DE-0000-4000-8000-0000000000BB",
        "completedAt": "2024-03-01T10:00:00Z",
        "movedBytes": 1000,
        "movedItemCount": 12,
        "categories": ["caches"],
        "recoveryItems": [],
        "failures": [],
        "recoveryState": "available",
        "someLaterKey": {"ignored": true}
    })");
}

// The id isn't checked here, so a test can also build a row whose id fails to decode.
Json recoveryItemJson(const char* uuid) {
    return Json{{"id", uuid},       {"displayName", "x"}, {"originalPath", "/a"},
                {"recoveryPath", "/b"}, {"size", 1},          {"itemCount", 1}};
}

TEST(Receipts, OlderReceiptsGetDefaultsAndADerivedLocationCount) {
    struct Case {
        const char* name;
        std::int64_t movedItemCount;
        int recoveryItems;
        // Tells a key that is left out (nullopt) from a key that holds null (Json(nullptr)).
        std::optional<Json> restoredItemCount;
        std::int64_t expectedLocations;
    };
    // Without a stored count, the locations are the rows left plus the restored count, with a
    // minimum of one if anything was moved. Two rows and one restored give 3; no rows but 5 moved
    // items give 1; nothing moved gives 0. The sum must not overflow: 2 + kMax stays kMax. One row
    // and -10 restored would be -9, which is raised to 1.
    const Case cases[] = {
        {"two rows left and one restored", 12, 2, Json(1), 3},
        {"moved files but no rows left", 5, 0, std::nullopt, 1},
        {"nothing moved", 0, 0, std::nullopt, 0},
        {"a null count reads as missing", 5, 0, Json(nullptr), 1},
        {"hostile restored count saturates", 1, 2, Json(kMax), kMax},
        {"negative restored count stays at least one", 5, 1, Json(-10), 1},
    };
    // A case indexes this array by its number of recovery items, so a case with three needs a
    // third id here.
    const char* uuids[] = {"0D15C0DE-0000-4000-8000-0000000000C1", "0D15C0DE-0000-4000-8000-0000000000C2"};
    for (const auto& c : cases) {
        Json j = legacyReceipt();
        j["movedItemCount"] = c.movedItemCount;
        for (int i = 0; i < c.recoveryItems; ++i) j["recoveryItems"].push_back(recoveryItemJson(uuids[i]));
        if (c.restoredItemCount) j["restoredItemCount"] = *c.restoredItemCount;
        auto r = json::decodeText<CleanupRecord>(j.dump());
        EXPECT_EQ(r.movedLocationCount, c.expectedLocations) << c.name;
    }

    auto r = json::decodeText<CleanupRecord>(legacyReceipt().dump());
    EXPECT_EQ(r.origin, CleanupOrigin::manual);
    EXPECT_EQ(r.restoredBytes, 0);
    EXPECT_EQ(r.restoredItemCount, 0);
    EXPECT_EQ(r.permanentlyRemovedBytes, 0);
    EXPECT_EQ(r.permanentlyRemovedItemCount, 0);
    EXPECT_TRUE(r.recoveryFailures.empty());
    EXPECT_FALSE(r.finalRemovalRan);
    EXPECT_FALSE(r.restoredAt || r.permanentlyRemovedAt || r.completedClock || r.volumeID);

    // A stored count wins over the derivation, and nulls read as missing.
    Json stored = legacyReceipt();
    // The derivation would give 1 here, for 12 moved items with no rows, so 7 can only be the
    // stored value.
    stored["movedLocationCount"] = 7;
    stored["origin"] = nullptr;
    stored["volumeName"] = nullptr;
    auto withCount = json::decodeText<CleanupRecord>(stored.dump());
    EXPECT_EQ(withCount.movedLocationCount, 7);
    EXPECT_EQ(withCount.origin, CleanupOrigin::manual);
    EXPECT_FALSE(withCount.volumeName);
}

TEST(Receipts, KeysThatWereAlwaysThereStayRequiredAndValuesStayStrict) {
    struct Case {
        const char* name;
        void (*damage)(Json&);
        // The path reported by DecodeError: dots between nested keys, and a zero-based index for
        // list elements.
        const char* keyPath;
    };
    // Two rules are mixed here. Keys that the oldest receipts have may be neither absent nor null.
    // Newer keys may be absent, but a wrong value is refused and not replaced by the default: the
    // text "0" is no number, 1 is no boolean, and an unknown origin doesn't become manual.
    const Case cases[] = {
        {"no recoveryItems", [](Json& j) { j.erase("recoveryItems"); }, "recoveryItems"},
        {"no recoveryState", [](Json& j) { j.erase("recoveryState"); }, "recoveryState"},
        {"null completedAt", [](Json& j) { j["completedAt"] = nullptr; }, "completedAt"},
        {"unknown origin", [](Json& j) { j["origin"] = "agent"; }, "origin"},
        {"origin of the wrong type", [](Json& j) { j["origin"] = 1; }, "origin"},
        {"restoredBytes as text", [](Json& j) { j["restoredBytes"] = "0"; }, "restoredBytes"},
        {"finalRemovalRan as a number", [](Json& j) { j["finalRemovalRan"] = 1; }, "finalRemovalRan"},
        {"recoveryFailures as an object", [](Json& j) { j["recoveryFailures"] = Json::object(); },
         "recoveryFailures"},
        {"completedClock without nanoseconds",
         [](Json& j) { j["completedClock"] = Json{{"bootSessionID", "b"}}; }, "completedClock.nanoseconds"},
        {"a failure row without reason",
         [](Json& j) { j["failures"].push_back(Json{{"id", "0D15C0DE-0000-4000-8000-0000000000F1"}, {"displayName", "x"}}); },
         "failures[0].reason"},
        {"a recovery row with a broken id",
         [](Json& j) { j["recoveryItems"].push_back(recoveryItemJson("not-a-uuid")); }, "recoveryItems[0].id"},
    };
    for (const auto& c : cases) {
        Json j = legacyReceipt();
        c.damage(j);
        try {
            json::decodeText<CleanupRecord>(j.dump());
            // Reached only if decoding didn't throw. ADD_FAILURE doesn't leave the loop, so the
            // remaining cases still run.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), c.keyPath) << c.name;
        }
    }
}

TEST(Receipts, TrashArrivalTimeAndDatesRoundTripThroughTheFile) {
    // The comparison below is exact, so the encoder must write enough digits to get the same
    // double back. For doubles, min() is the smallest positive normal value, not the most negative
    // one.
    const double arrivals[] = {0.0, 1797333635.0, 1797333635.123456789, -12.5, 253402300799.999,
                               std::numeric_limits<double>::min()};
    for (double arrival : arrivals) {
        RecoveryItem item;
        item.id = Uuid::random();
        item.trashArrivalTime = arrival;
        auto back = json::decodeText<RecoveryItem>(json::encodeTessik(item));
        EXPECT_EQ(back.trashArrivalTime, arrival) << arrival;
        EXPECT_EQ(back, item);
    }

    CleanupRecord record;
    record.completedAt = Date::distantPast();
    // Year 1 tests a year with leading zeros, long before 1970.
    record.restoredAt = *Date::parseISO8601("0001-06-15T12:30:45Z");
    record.permanentlyRemovedAt = Date::since1970(1797333635.75);  // the fraction is not kept
    auto back = json::decodeText<CleanupRecord>(json::encodeCompact(record));
    EXPECT_EQ(back.completedAt, Date::distantPast());
    EXPECT_EQ(back.restoredAt, record.restoredAt);
    // Rounding .75 would give 1797333636, so the fraction has to be cut off.
    EXPECT_EQ(back.permanentlyRemovedAt, Date::since1970(1797333635));
}

// A stand-in for the analysis of Cargo build folders: answers by path and
// records which folders it was asked about.
class FakeAnalyzer final : public CargoBuildFolderAnalyzing {
public:
    std::map<std::string, CargoBuildFolderAnalysis> answers;
    std::string failing;
    // Mutable because analyze is const but still has to log its calls.
    mutable std::vector<std::string> asked;

    CargoBuildFolderAnalysis analyze(const std::string& folder, bool measuring, std::stop_token stop) const override {
        // Logged before anything can throw, so a call that fails is recorded too.
        asked.push_back(folder);
        EXPECT_TRUE(measuring);
        // Comes before the failing folder is checked, so a stopped call reports cancellation even
        // for a folder that would fail.
        throwIfStopped(stop);
        if (folder == failing) throw std::system_error(EACCES, std::generic_category(), folder);
        // at throws for a folder without an answer, so an unexpected question fails the test
        // instead of returning an empty analysis.
        return answers.at(folder);
    }
};

// Each pair is a modification time in seconds since 1970 and a size in bytes; every entry counts
// as 2 items.
BuildCopy copy(const std::string& key, std::vector<std::pair<double, std::int64_t>> entries) {
    BuildCopy c{key, "debug", key, {}};
    int n = 0;
    // Braced lists are evaluated from left to right, so n++ in the path happens before n is read
    // for the identity. The first entry of "a" is therefore a/0 with identity {1, 1}.
    for (auto [modified, bytes] : entries)
        c.entries.push_back({key + "/" + std::to_string(n++), {1, static_cast<std::uint64_t>(n)},
                             Date::since1970(modified), bytes, 2});
    return c;
}

CleanupPlanItem planItem(const std::string& path, bool withSelection, SafetyLevel safety = SafetyLevel::safe) {
    CleanupPlanItem item;
    item.id = Uuid::random();
    item.candidateID = Uuid::random();
    item.path = path;
    item.displayName = path;
    item.safety = safety;
    // Matches no sum in these tests, so a listed item that kept its old size would be noticed.
    item.expectedSize = 999;
    item.fileSystemIdentity = FileSystemIdentity{5, 6};
    // The selection starts without copies, which is the state that needs listing.
    if (withSelection) item.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 1, std::nullopt};
    return item;
}

TEST(CleanupPlan, ListingPartsFillsCopiesDropsEmptyFoldersAndNarrowsPickedForYou) {
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.origin = CleanupOrigin::makeRoom;
    plan.volumeID = "vol";
    CleanupPlanItem plain = planItem("/cache", false);
    CleanupPlanItem listed = planItem("/listed/target", true);
    listed.selection->copies = std::vector<BuildCopy>{};  // an empty list counts as listed
    CleanupPlanItem busy = planItem("/busy/target", true);
    CleanupPlanItem gone = planItem("/gone/target", true);
    plan.items = {plain, busy, listed, gone};
    // These are plan-item ids. The gone item is among them so that dropping it must also take its
    // id out of the set.
    plan.pickedForYou = std::set{plain.id, gone.id};
    EXPECT_TRUE(plan.needsListing());

    FakeAnalyzer analyzer;
    CargoBuildFolderAnalysis busyAnalysis;
    busyAnalysis.keptCrates = 4;
    // The bytes 10 + 20 + kMax exceed the range and must stay at kMax. Three entries of 2 items
    // make 6. The newest dates are 300 for a and 200 for b, and the empty c must not disturb the
    // result.
    busyAnalysis.copies = {copy("a", {{100, 10}, {300, 20}}), copy("b", {{200, kMax}}), copy("c", {})};
    analyzer.answers["/busy/target"] = busyAnalysis;
    // An analysis without copies leaves nothing to clean up, so this item is dropped from the
    // plan.
    analyzer.answers["/gone/target"] = {};

    CleanupPlan result = plan.listingParts(analyzer);
    // The plain item has no selection and the listed one already has its copies, so neither may be
    // analyzed again.
    EXPECT_EQ(analyzer.asked, (std::vector<std::string>{"/busy/target", "/gone/target"}));
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.items[0], plain);
    EXPECT_EQ(result.items[2], listed);
    const CleanupPlanItem& filled = result.items[1];
    EXPECT_EQ(filled.id, busy.id);
    EXPECT_EQ(filled.fileSystemIdentity, busy.fileSystemIdentity);
    EXPECT_EQ(filled.expectedSize, kMax);  // saturated sum of the copies' bytes
    EXPECT_EQ(filled.expectedItemCount, 6);
    EXPECT_EQ(filled.expectedModifiedAt, Date::since1970(300));  // newest entry of the newest copy
    EXPECT_EQ(filled.selection, (CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 4, busyAnalysis.copies}));
    EXPECT_EQ(result.pickedForYou, std::set{plain.id});
    EXPECT_EQ(result.id, plan.id);
    EXPECT_EQ(result.origin, CleanupOrigin::makeRoom);
    EXPECT_EQ(result.volumeID, "vol");
    EXPECT_FALSE(result.needsListing());

    // An unset pickedForYou has to stay unset rather than turn into an empty set.
    plan.pickedForYou.reset();
    EXPECT_FALSE(plan.listingParts(analyzer).pickedForYou);
}

TEST(CleanupPlan, ListingPartsPassesErrorsAndCancellationOn) {
    CleanupPlan plan;
    plan.items = {planItem("/locked/target", true)};
    FakeAnalyzer analyzer;
    analyzer.failing = "/locked/target";
    EXPECT_THROW(plan.listingParts(analyzer), std::system_error);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(plan.listingParts(analyzer, stop.get_token()), CancellationError);
}

TEST(CleanupPlanItem, ListingACopyWithoutEntriesDatesItAtTheDistantPast) {
    CargoBuildFolderAnalysis analysis;
    analysis.copies = {copy("empty", {})};
    auto item = planItem("/t", true).listing(analysis);
    EXPECT_EQ(item.expectedModifiedAt, Date::distantPast());
    EXPECT_EQ(item.expectedSize, 0);
    // Without any copies there is no date at all, unlike the distant past given for a copy that
    // has no entries.
    EXPECT_FALSE(planItem("/t", true).listing({}).expectedModifiedAt);
}

TEST(CleanupPlan, AddedItemsComeFirstOnlyWhenBothKindsArePresent) {
    CleanupPlanItem a = planItem("/a", false), b = planItem("/b", false), c = planItem("/c", false);
    CleanupPlan plan;
    plan.items = {a, b, c};
    struct Case {
        const char* name;
        std::set<Uuid> picked;
        std::vector<Uuid> order;
        std::optional<std::set<Uuid>> pickedForYou;
    };
    // The argument holds candidate ids, but pickedForYou in the result holds plan-item ids. With B
    // picked, a and c count as added and move to the front in their old order, leaving b last. If
    // none or all of the items match, there is nothing to separate, so the order and pickedForYou
    // stay as they were.
    const Case cases[] = {
        {"none picked", {}, {a.id, b.id, c.id}, std::nullopt},
        {"all picked", {a.candidateID, b.candidateID, c.candidateID}, {a.id, b.id, c.id}, std::nullopt},
        {"B picked", {b.candidateID}, {a.id, c.id, b.id}, std::set{b.id}},
        {"plan-item ids are not candidate ids", {b.id}, {a.id, b.id, c.id}, std::nullopt},
    };
    for (const auto& k : cases) {
        CleanupPlan result = plan.listingAddedFirst(k.picked);
        std::vector<Uuid> order;
        for (const auto& item : result.items) order.push_back(item.id);
        EXPECT_EQ(order, k.order) << k.name;
        EXPECT_EQ(result.pickedForYou, k.pickedForYou) << k.name;
    }
    plan.pickedForYou = std::set{c.id};
    EXPECT_EQ(plan.listingAddedFirst({}).pickedForYou, std::set{c.id});  // unchanged, as it was
}

TEST(CleanupPlan, ReviewFirstCountCountsOnlyReviewItems) {
    CleanupPlan plan;
    plan.items = {planItem("/a", false, SafetyLevel::safe), planItem("/b", false, SafetyLevel::review),
                  planItem("/c", false, SafetyLevel::protected_), planItem("/d", false, SafetyLevel::review)};
    EXPECT_EQ(plan.reviewFirstCount(), 2);
}

TEST(CleanupPlan, StoredFormRoundTripsAndRequiresItsCoreKeys) {
    CleanupPlan plan;
    plan.id = Uuid::random();
    plan.snapshotID = Uuid::random();
    plan.createdAt = Date::since1970(1797333635);
    CleanupPlanItem item = planItem("/busy/target", true);
    item.selection->copies = std::vector{copy("a", {{100, 10}})};
    item.expectedModifiedAt = Date::since1970(100);
    // One item has its optional fields filled and the other leaves them empty, so both forms go
    // through the file.
    plan.items = {item, planItem("/cache", false)};
    plan.pickedForYou = std::set{item.id};

    Json j = Json::parse(json::encodeTessik(plan));
    EXPECT_FALSE(j.contains("volumeID"));
    EXPECT_FALSE(j["items"][1].contains("selection"));
    EXPECT_FALSE(j["items"][1].contains("expectedModifiedAt"));
    auto back = json::decodeText<CleanupPlan>(j.dump());
    EXPECT_EQ(back.items, plan.items);
    EXPECT_EQ(back.pickedForYou, plan.pickedForYou);
    // Equal items must hash alike, or a decoded item couldn't be found in an unordered container.
    EXPECT_EQ(std::hash<CleanupPlanItem>()(back.items[0]), std::hash<CleanupPlanItem>()(item));

    // Each pass removes one key from a fresh copy, so the error can only be about that key. Unlike
    // a receipt, which reads a missing origin as manual, a plan must have one.
    for (const char* key : {"id", "snapshotID", "createdAt", "items", "origin"}) {
        Json damaged = j;
        damaged.erase(key);
        EXPECT_THROW(json::decodeText<CleanupPlan>(damaged.dump()), json::DecodeError) << key;
    }
}

TEST(CleanupRecord, DropRecoveryRowsRemovesGoneRowsAndTheMarkerOnlyOnceEmpty) {
    const Uuid kept = id("0D15C0DE-0000-4000-8000-0000000000C1");
    const Uuid gone = id("0D15C0DE-0000-4000-8000-0000000000C2");
    const CleanupFailure marker{CleanupFailure::finalRemovalStoppedID, "Final removal stopped", "r"};
    const CleanupFailure keptRow{kept, "k", "r"}, goneRow{gone, "g", "r"};
    RecoveryItem remaining;
    remaining.id = kept;

    struct Case {
        const char* name;
        bool itemsRemain;
        std::set<Uuid> forItemsGone;
        std::vector<CleanupFailure> expected;
    };
    // Rows go by id, but the marker's id belongs to no item, so it goes only when recoveryItems is
    // empty. In the third case the set is empty and no items remain: the marker goes while both
    // ordinary rows stay, since nobody named them.
    const Case cases[] = {
        {"rows of gone items go, marker stays while items remain", true, {gone}, {keptRow, marker}},
        {"empty set, items remain: nothing changes", true, {}, {keptRow, goneRow, marker}},
        {"empty set, no items: only the marker goes", false, {}, {keptRow, goneRow}},
        {"everything gone", false, {kept, gone}, {}},
    };
    for (const auto& c : cases) {
        CleanupRecord r;
        if (c.itemsRemain) r.recoveryItems = {remaining};
        r.recoveryFailures = {keptRow, goneRow, marker};
        // Stands for the rest of the record, which dropping rows must leave alone.
        r.movedBytes = 5;
        r.dropRecoveryRows(c.forItemsGone);
        EXPECT_EQ(r.recoveryFailures, c.expected) << c.name;
        EXPECT_EQ(r.movedBytes, 5) << c.name;
        EXPECT_EQ(r.recoveryItems.size(), c.itemsRemain ? 1u : 0u) << c.name;
    }
}

}  // namespace
}  // namespace dravik
