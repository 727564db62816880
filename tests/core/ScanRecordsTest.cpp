/*
 * Checks the records a scan produces: their saved JSON form, the rules that decide what can be
 * selected and added up, and the texts and row states shown while a scan runs. The JSON tests
 * decode a fixture, compare its fields and encode it again, so they guard the format in both
 * directions. The others build values in memory, often as a table of cases whose failure messages
 * name the row. Small value types such as clock readings, errors and app sections are covered at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "Fixtures.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "core/AppSection.h"
#include "core/ContinuousClockReading.h"
#include "core/ScanProgressState.h"
#include "core/ScanSnapshot.h"
#include "core/TessikError.h"
#include "core/json/JsonCoding.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

// The ends of the signed 64-bit range, where the size sums and block products below have to stop
// instead of wrapping.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// Sets just the fields that selection and size sums depend on, plus a random id. Category, name
// and path keep their defaults, so a test that needs them must fill them in.
ScanCandidate candidate(SafetyLevel safety, RecoveryMethod recovery, CandidateState state, std::int64_t size = 0) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.safety = safety;
    c.recovery = recovery;
    c.state = state;
    c.size = size;
    return c;
}

// The final comparison is of bytes, so a change in key order, spacing or number format fails even
// when every field decodes well. One identity holds 9007199254740993, which is 2^53 + 1; a double
// would round it to 9007199254740992.
TEST(SavedScan, FullFileDecodesEveryFieldAndEncodesBackByteForByte) {
    const std::string golden = test::fixture("scan-full.json");
    auto scan = json::decodeText<ScanSnapshot>(golden);

    EXPECT_EQ(scan.id.string(), "5D3A1C2B-7E4F-4A60-9B8C-1D2E3F405162");
    EXPECT_EQ(scan.status, ScanStatus::partial);
    EXPECT_EQ(scan.storage, (StorageSnapshot{494384795648, 123456789012}));
    EXPECT_EQ(scan.scannedCategoryCount, 7);
    EXPECT_EQ(scan.skippedCategories, (std::vector{ScanCategory::trash, ScanCategory::largeFiles}));
    EXPECT_EQ(scan.volumeID, "6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9");
    EXPECT_EQ(scan.volumeName, "Computer");
    EXPECT_EQ(scan.volumeRootPath, "/");
    // Stops the test before candidates are taken by index below.
    ASSERT_EQ(scan.candidates.size(), 2u);

    const ScanCandidate& cargo = scan.candidates[0];
    EXPECT_EQ(cargo.displayName, "demo \u00B7 target");
    EXPECT_EQ(cargo.safety, SafetyLevel::review);
    EXPECT_EQ(cargo.modifiedAt->iso8601(), "2026-12-01T08:00:00Z");
    // Identities use the whole unsigned range; nothing may pass through a double.
    EXPECT_EQ(cargo.fileSystemIdentity,
              (FileSystemIdentity{std::numeric_limits<std::uint64_t>::max(), 9007199254740993ULL}));
    // Both levels are optional, and the lines below dereference them without asking again.
    ASSERT_TRUE(cargo.selection && cargo.selection->copies);
    EXPECT_EQ(cargo.selection->keptCrates, 3);
    const BuildCopy& copy = cargo.selection->copies->front();
    EXPECT_EQ(copy.key, "debug/0123456789abcdef");
    EXPECT_EQ(copy.entries.front().identity, (FileSystemIdentity{64769, 131075}));
    EXPECT_EQ(copy.entries.front().modified.iso8601(), "2026-11-30T23:59:59Z");
    EXPECT_EQ(cargo.evidence, (std::vector<CandidateEvidence>{{"Size", "1.54 GB"}, {"Recovery", "macOS Trash"}}));

    const ScanCandidate& locked = scan.candidates[1];
    EXPECT_EQ(locked.safety, SafetyLevel::protected_);
    EXPECT_EQ(locked.recovery, RecoveryMethod::none);
    EXPECT_EQ(locked.state, CandidateState::permissionDenied);
    EXPECT_EQ(locked.reason, "Can\u2019t go.");
    // Keys that are absent for this candidate must decode to empty optionals, not to default dates
    // or zero identities.
    EXPECT_FALSE(locked.modifiedAt || locked.fileSystemIdentity || locked.selection);

    ASSERT_EQ(scan.issues.size(), 2u);
    EXPECT_EQ(scan.issues[0].redactedPath, "~/Library/Mail");
    EXPECT_EQ(scan.issues[1].kind, ScanIssue::Kind::cancelled);
    EXPECT_FALSE(scan.issues[1].redactedPath);

    // Runs after the field checks, so a failure here with all of those passing points to the
    // encoder.
    EXPECT_EQ(json::encodeTessik(scan), golden);
}

// Empty optionals have to be left out when encoding. Writing them as null would still decode but
// would no longer match the fixture's bytes.
TEST(SavedScan, OlderFileWithoutOptionalKeysDecodesAndEncodesWithoutThem) {
    const std::string golden = test::fixture("scan-minimal.json");
    auto scan = json::decodeText<ScanSnapshot>(golden);
    EXPECT_FALSE(scan.volumeID || scan.volumeName || scan.volumeRootPath);
    ASSERT_EQ(scan.candidates.size(), 1u);
    EXPECT_FALSE(scan.candidates[0].modifiedAt || scan.candidates[0].fileSystemIdentity || scan.candidates[0].selection);
    EXPECT_FALSE(scan.issues[0].redactedPath);
    EXPECT_EQ(json::encodeTessik(scan), golden);
}

// One bad value anywhere rejects the whole scan instead of dropping the entry it belongs to. The
// error has to carry the path of the key at fault, also when that key is absent.
TEST(SavedScan, AMissingRequiredKeyOrUnknownCategoryFailsTheWholeScan) {
    const Json golden = Json::parse(test::fixture("scan-full.json"));
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*damage)(Json&);
        const char* keyPath;
    };
    // Paths join member names with dots and put array indexes in brackets. Category names are
    // matched by exact case, which is why "Trash" counts as unknown.
    const Case cases[] = {
        {"no scannedCategoryCount", [](Json& j) { j.erase("scannedCategoryCount"); }, "scannedCategoryCount"},
        {"unknown candidate category", [](Json& j) { j["candidates"][1]["category"] = "music"; },
         "candidates[1].category"},
        {"unknown skipped category", [](Json& j) { j["skippedCategories"][0] = "Trash"; }, "skippedCategories[0]"},
        {"unknown selection rule", [](Json& j) { j["candidates"][0]["selection"]["rule"] = "everything"; },
         "candidates[0].selection.rule"},
        {"identity without fileID", [](Json& j) { j["candidates"][0]["fileSystemIdentity"].erase("fileID"); },
         "candidates[0].fileSystemIdentity.fileID"},
        {"issue without title", [](Json& j) { j["issues"][0].erase("title"); }, "issues[0].title"},
        {"storage as text", [](Json& j) { j["storage"] = "full"; }, "storage"},
    };
    for (const auto& c : cases) {
        // Damage is done to a fresh copy, so each row has exactly one fault and the reported path
        // can't come from an earlier row.
        Json damaged = golden;
        c.damage(damaged);
        try {
            json::decodeText<ScanSnapshot>(damaged.dump());
            // Reached only when decoding didn't throw. It records the failure and lets the
            // remaining rows run.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const json::DecodeError& e) {
            EXPECT_EQ(e.path(), c.keyPath) << c.name;
        }
    }
}

// The ID is a prefix, a colon and the path. The prefix is the selection rule if there is one and
// the category otherwise, so the same folder gets different IDs for a whole removal and for a rule
// that picks parts of it.
TEST(ScanCandidate, SuggestionIDNamesTheSelectionRuleBeforeTheCategory) {
    ScanCandidate c = candidate(SafetyLevel::review, RecoveryMethod::trash, CandidateState::available);
    c.category = ScanCategory::developer;
    c.path = "/home/person/src/demo/target";
    EXPECT_EQ(c.suggestionID(), "developer:/home/person/src/demo/target");
    c.selection = CandidateSelection{CandidateSelection::Rule::oldBuildCopies, 2, std::nullopt};
    EXPECT_EQ(c.suggestionID(), "old-build-copies:/home/person/src/demo/target");
    c.category = ScanCategory::caches;  // the rule wins whatever the category
    EXPECT_EQ(c.suggestionID(), "old-build-copies:/home/person/src/demo/target");
    c.selection.reset();
    // The path's own colon isn't escaped, so only the first colon of an ID separates prefix from
    // path.
    c.path = "/a b/c:d";  // the path is appended unchanged
    EXPECT_EQ(c.suggestionID(), "caches:/a b/c:d");
}

// All three conditions must hold. Each refused row differs from the first one in a single value,
// so a failure shows which condition was lost.
TEST(ScanCandidate, OnlyUnprotectedRecoverableAvailableItemsAreSelectable) {
    struct Case {
        SafetyLevel safety;
        RecoveryMethod recovery;
        CandidateState state;
        bool selectable;
    };
    const Case cases[] = {
        {SafetyLevel::safe, RecoveryMethod::trash, CandidateState::available, true},
        {SafetyLevel::review, RecoveryMethod::trash, CandidateState::available, true},
        {SafetyLevel::protected_, RecoveryMethod::trash, CandidateState::available, false},
        {SafetyLevel::safe, RecoveryMethod::none, CandidateState::available, false},
        {SafetyLevel::safe, RecoveryMethod::trash, CandidateState::changed, false},
        {SafetyLevel::safe, RecoveryMethod::trash, CandidateState::missing, false},
        {SafetyLevel::safe, RecoveryMethod::trash, CandidateState::locked, false},
        {SafetyLevel::safe, RecoveryMethod::trash, CandidateState::permissionDenied, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(candidate(c.safety, c.recovery, c.state).isSelectable(), c.selectable)
            << rawValue(c.safety) << " / " << rawValue(c.recovery) << " / " << rawValue(c.state);
    }
}

// The name and the path are joined by a blank and searched as one lower-case text. The word
// "docker" alone isn't enough, so an ordinary folder such as docker-builds stays an ordinary
// folder.
TEST(ScanCandidate, ContainerStorageIsFoundInTheNameOrPathInAnyLetterCase) {
    struct Case {
        const char* displayName;
        const char* path;
        bool container;
    };
    const Case cases[] = {
        {"Docker.RAW", "/home/person/vm/disk", true},
        {"Disk image", "/home/person/Library/Group Containers/OrbStack/data", true},
        {"Containers", "/home/person/Library/Containers/com.docker.docker", true},
        {"Docker Desktop", "/x", true},
        {"docker-builds", "/home/person/docker-builds", false},
        {"Docker", "/home/person/Desktop", false},  // "docker desktop" only across the joining blank
    };
    for (const auto& c : cases) {
        ScanCandidate s;
        s.displayName = c.displayName;
        s.path = c.path;
        EXPECT_EQ(s.isContainerStorage(), c.container) << c.displayName << " " << c.path;
    }
    // Shows the joining blank at work: "docker" and "desktop" become "docker desktop" and match.
    // An absolute path starts with a slash, giving "docker /home/person/desktop", which is why the
    // last row above doesn't match.
    ScanCandidate joined;
    joined.displayName = "docker";
    joined.path = "desktop";
    EXPECT_TRUE(joined.isContainerStorage());
}

// The two sums follow different rules. Reviewable size needs a selectable candidate of either
// safety level; safe size needs a safe and available one, even if it has no recovery method. One
// candidate can therefore count in both.
TEST(ScanSnapshot, ReviewableAndSafeSizesCountTheirOwnCandidatesAndSaturate) {
    using S = SafetyLevel;
    using R = RecoveryMethod;
    using C = CandidateState;
    struct Case {
        const char* name;
        std::vector<ScanCandidate> candidates;
        std::int64_t reviewable;
        std::int64_t safe;
    };
    // In the mixed row the reviewable sum is 5 + 6 = 11 and the safe sum is 5 + 7 = 12: the 5
    // counts twice, and the 7 can't be removed. In the last two rows the sums would overflow a
    // signed 64-bit integer, which is undefined behaviour in C++, so they must stop at the limit.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"safe but not removable counts as safe only",
         {candidate(S::safe, R::none, C::available, 100)}, 0, 100},
        {"available review counts as reviewable only",
         {candidate(S::review, R::trash, C::available, 30)}, 30, 0},
        {"changed or protected count nowhere",
         {candidate(S::safe, R::trash, C::changed, 7), candidate(S::protected_, R::trash, C::available, 9)}, 0, 0},
        {"mixed",
         {candidate(S::safe, R::trash, C::available, 5), candidate(S::review, R::trash, C::available, 6),
          candidate(S::safe, R::none, C::available, 7)},
         11, 12},
        {"hostile sizes saturate high",
         {candidate(S::safe, R::trash, C::available, kMax), candidate(S::safe, R::trash, C::available, kMax)}, kMax,
         kMax},
        {"hostile sizes saturate low",
         {candidate(S::safe, R::trash, C::available, kMin), candidate(S::safe, R::trash, C::available, -1)}, kMin,
         kMin},
    };
    for (const auto& c : cases) {
        ScanSnapshot snapshot;
        snapshot.candidates = c.candidates;
        EXPECT_EQ(snapshot.reviewableSize(), c.reviewable) << c.name;
        EXPECT_EQ(snapshot.safeSize(), c.safe) << c.name;
    }
}

// Code can recognise the placeholder by its id only if repeated calls give the same one, so
// empty() must not build a new snapshot with a new id each time.
TEST(ScanSnapshot, EmptyPlaceholderIsOnePerProcessAndSurvivesAFile) {
    const ScanSnapshot& empty = ScanSnapshot::empty();
    EXPECT_EQ(empty.id, ScanSnapshot::empty().id);
    EXPECT_EQ(empty.status, ScanStatus::neverScanned);
    EXPECT_EQ(empty.startedAt, Date::distantPast());
    EXPECT_EQ(empty.completedAt, Date::distantPast());
    EXPECT_EQ(empty.storage, StorageSnapshot{});
    EXPECT_TRUE(empty.candidates.empty() && empty.issues.empty() && empty.skippedCategories.empty());
    EXPECT_EQ(empty.scannedCategoryCount, 0);
    EXPECT_FALSE(empty.volumeID || empty.volumeName || empty.volumeRootPath);

    // Year 1 goes through ISO-8601 text and comes back the very same date.
    auto back = json::decodeText<ScanSnapshot>(json::encodeTessik(empty));
    EXPECT_EQ(back.startedAt, Date::distantPast());
    // Comparing the encoded texts covers every saved field at once, including the id.
    EXPECT_EQ(json::encodeTessik(back), json::encodeTessik(empty));
}

// A path that doesn't exist gives an all-zero snapshot instead of an error, so callers have to
// read a total of 0 as unknown.
TEST(StorageSnapshot, ReadsTheFileSystemAndSaturatesHugeProducts) {
    test::TempTree tree;
    EXPECT_EQ(StorageSnapshot::current(tree.path("no/such/folder")), StorageSnapshot{});
    StorageSnapshot here = StorageSnapshot::current(tree.root());
    // Real disk figures differ between machines, so only relations that hold on all of them are
    // checked.
    EXPECT_GT(here.total, 0);
    EXPECT_GE(here.total, here.available);

    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    // Arguments are total blocks, available blocks and block size: 1000 * 4096 = 4,096,000 and 250
    // * 4096 = 1,024,000.
    EXPECT_EQ(StorageSnapshot::fromBlocks(1000, 250, 4096), (StorageSnapshot{4096000, 1024000}));
    // The two products saturate separately: the total stops at the limit while the available part
    // stays at 1 * 4096.
    EXPECT_EQ(StorageSnapshot::fromBlocks(kHuge, 1, 4096), (StorageSnapshot{kMax, 4096}));
    // 2^62 * 4 is 2^64, which wraps to 0 in unsigned 64-bit arithmetic. Overflow has to be noticed
    // by the multiplication itself, since the wrapped result looks harmless.
    EXPECT_EQ(StorageSnapshot::fromBlocks(1ULL << 62, 1ULL << 62, 4), (StorageSnapshot{kMax, kMax}));
    // A block size of zero gives zero, not the limit, however many blocks are reported. An
    // overflow check that divides by the block size would have to handle this case first.
    EXPECT_EQ(StorageSnapshot::fromBlocks(kHuge, kHuge, 0), StorageSnapshot{});
}

// The order of precedence matters: a skipped category is skipped whatever else is recorded, then
// the finished and active sets decide if both are present, and only then does the completed count
// apply.
TEST(ScanProgressState, CategoryRowsFollowSkippedThenParallelSetsThenTheCount) {
    using CS = ScanProgressState::CategoryState;
    ScanProgressState sequential;
    // With two completed, positions 0 and 1 are done, position 2 is active and the rest wait. The
    // count is therefore meaningful only if sequential scans run in the order of
    // kAllScanCategories.
    sequential.completedCategories = 2;
    // The loop is bounded by kAllScanCategories, not by this array, so a new category needs a new
    // entry here as well.
    const CS expected[] = {CS::done, CS::done, CS::active, CS::waiting, CS::waiting, CS::waiting, CS::waiting};
    for (std::size_t i = 0; i < kAllScanCategories.size(); ++i)
        EXPECT_EQ(sequential.state(kAllScanCategories[i]), expected[i]) << rawValue(kAllScanCategories[i]);

    sequential.skippedCategories = {ScanCategory::caches, ScanCategory::trash};
    EXPECT_EQ(sequential.state(ScanCategory::caches), CS::skipped);  // whatever the count says
    EXPECT_EQ(sequential.state(ScanCategory::trash), CS::skipped);

    ScanProgressState parallel;
    parallel.completedCategories = 6;  // ignored once both sets are present
    parallel.finishedCategories = std::set{ScanCategory::logs};
    parallel.activeCategories = std::set{ScanCategory::developer};
    // Logs is now both finished and skipped, to show that skipped wins. Clearing the list further
    // down brings the finished state back.
    parallel.skippedCategories = {ScanCategory::logs};
    EXPECT_EQ(parallel.state(ScanCategory::logs), CS::skipped);
    EXPECT_EQ(parallel.state(ScanCategory::developer), CS::active);
    EXPECT_EQ(parallel.state(ScanCategory::caches), CS::waiting);
    parallel.skippedCategories.clear();
    EXPECT_EQ(parallel.state(ScanCategory::logs), CS::done);

    ScanProgressState oneSet;  // only one set present: counted as sequential
    oneSet.completedCategories = 0;
    oneSet.finishedCategories = std::set{ScanCategory::caches};
    // The finished set is ignored without its partner, so a count of 0 makes the first category
    // active even though the set lists it as finished.
    EXPECT_EQ(oneSet.state(ScanCategory::caches), CS::active);
}

// The count is shown only from two active areas up. With one active area, or no set at all, the
// text comes from the category field, even if the active set holds a different one.
TEST(ScanProgressState, HeadlineCountsParallelAreasOrNamesTheCategory) {
    ScanProgressState p;
    p.category = ScanCategory::largeFiles;
    EXPECT_EQ(p.headline(), "Mapping large personal files");
    p.activeCategories = std::set{ScanCategory::caches};
    EXPECT_EQ(p.headline(), "Mapping large personal files");
    p.activeCategories = std::set{ScanCategory::caches, ScanCategory::logs};
    EXPECT_EQ(p.headline(), "Checking 2 areas at once");

    // Every state built from this table has no active set, so the headline depends on the category
    // alone.
    const std::pair<ScanCategory, const char*> texts[] = {
        {ScanCategory::caches, "Checking regenerable caches"},
        {ScanCategory::logs, "Reading old logs and diagnostics"},
        {ScanCategory::installers, "Finding old installers"},
        {ScanCategory::trash, "Reviewing the Trash"},
        {ScanCategory::leftovers, "Checking application leftovers"},
        {ScanCategory::largeFiles, "Mapping large personal files"},
        {ScanCategory::developer, "Finding build output and developer caches"},
    };
    for (const auto& [category, text] : texts) {
        ScanProgressState q;
        q.category = category;
        EXPECT_EQ(q.headline(), text);
    }
}

// The manual clock supplies only the nanoseconds; the boot session comes from the running system.
// That is why the manual and the live reading must agree on the session while their times have
// nothing in common. A reading is optional, so it is checked before use.
TEST(ContinuousClockReading, CarriesTheBootSessionAndTheContinuousClock) {
    test::ManualClock clock(Date::since1970(0), 5'000'000'000ULL);
    auto reading = ContinuousClockReading::now(clock);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->bootSessionID, bootSessionID());
    EXPECT_EQ(reading->nanoseconds, 5'000'000'000ULL);
    auto live = ContinuousClockReading::now();
    ASSERT_TRUE(live);
    // The live value can't be predicted, so the test only asks that the clock has advanced from
    // zero.
    EXPECT_GT(live->nanoseconds, 0u);
    EXPECT_EQ(live->bootSessionID, reading->bootSessionID);
}

// Equality takes in both the kind of error and its message: two unavailable errors with different
// texts are unequal, and so are two different kinds.
TEST(TessikError, DescriptionsAndEquality) {
    EXPECT_EQ(TessikError::unavailable("Disk gone.").errorDescription(), "Disk gone.");
    EXPECT_EQ(TessikError::unavailable("a"), TessikError::unavailable("a"));
    EXPECT_FALSE(TessikError::unavailable("a") == TessikError::unavailable("b"));
    EXPECT_FALSE(TessikError::noScan() == TessikError::emptySelection());
    EXPECT_EQ(TessikError::unsafePath().errorDescription(), "Dravik can\u2019t clean this location.");
    // what() returns a C string, so the contents need EXPECT_STREQ; EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ(TessikError::staleScan().what(),
                 "These scan results are more than a day old. Run a new scan before approving cleanup.");
}

// The raw value doubles as the id and is what JSON text is matched against, while the display
// title is separate. A title can be reworded freely, but a changed raw value would no longer match
// text written with the old one.
TEST(AppSection, RawValueIsTheIdAndTwoTitlesDiffer) {
    EXPECT_EQ(rawValue(AppSection::driveHealth), "Drive Health");
    EXPECT_EQ(id(AppSection::driveHealth), "Drive Health");
    EXPECT_EQ(displayTitle(AppSection::driveHealth), "Health & Diagnostics");
    EXPECT_EQ(rawValue(AppSection::clean), "Clean");
    EXPECT_EQ(displayTitle(AppSection::clean), "Cleanup");
    EXPECT_EQ(displayTitle(AppSection::containers), "Containers & VMs");
    // The reverse direction: the raw text, blank included, leads back to the enum value.
    EXPECT_EQ(json::enumFromRaw<AppSection>("Speed Test"), AppSection::speedTest);
}

}  // namespace
}  // namespace dravik
