/*
 * Checks how scan candidates are ordered, grouped by review intent, summed into cleanable bytes
 * and filtered down to container storage managed elsewhere. Ordering returns candidates by value,
 * while refs(), the groups and the managed list work with pointers. Those pointers lead back to
 * the test's own vector, so it has to outlive them. Protected items run through the tests: they
 * stay listed but add nothing to the bytes.
 */
#include <gtest/gtest.h>

#include <limits>

#include "CleanFixtures.h"
#include "screens/clean/CleanCandidates.h"

namespace dravik {
namespace {

using test::candidate;
// Decimal and 64 bits wide, so a product such as 50 * GB is computed in 64 bits; it would not fit
// in 32.
constexpr std::int64_t GB = 1'000'000'000;

// The pointer-list counterpart of test::names, which takes candidates by value and is therefore
// called with its namespace below.
std::vector<std::string> names(const CandidateRefs& list) {
    std::vector<std::string> out;
    for (const ScanCandidate* c : list) out.push_back(c->displayName);
    return out;
}

// Safety outranks size: protected-50 is the largest item yet comes after review-3. The twins are
// both safe and 2 GB, so twin-a leads only because it was scanned earlier; their different
// categories play no part. An unstable sort could swap them.
TEST(CleanCandidates, OrderPutsSafeFirstThenReviewThenProtectedLargerFirstAndKeepsTiesInScanOrder) {
    const std::vector<ScanCandidate> scan{
        candidate("review-10", ScanCategory::caches, 10 * GB, SafetyLevel::review),
        candidate("protected-50", ScanCategory::trash, 50 * GB, SafetyLevel::protected_),
        candidate("safe-1", ScanCategory::caches, 1 * GB),
        candidate("review-3", ScanCategory::logs, 3 * GB, SafetyLevel::review),
        candidate("twin-a", ScanCategory::logs, 2 * GB),
        candidate("protected-1", ScanCategory::trash, 1 * GB, SafetyLevel::protected_),
        candidate("review-5", ScanCategory::logs, 5 * GB, SafetyLevel::review),
        candidate("twin-b", ScanCategory::caches, 2 * GB),
    };
    EXPECT_EQ(test::names(CleanCandidates::orderedCandidates(scan)),
              (std::vector<std::string>{"twin-a", "twin-b", "safe-1", "review-10", "review-5", "review-3",
                                        "protected-50", "protected-1"}));
}

TEST(CleanCandidates, GroupsFollowIntentsAndSortByCleanableBytesWithTiesInDeclarationOrder) {
    ScanCandidate trashed = candidate("trashed", ScanCategory::trash, 1'000'000);
    const std::vector<ScanCandidate> list{
        candidate("big-protected-dev", ScanCategory::developer, 50 * GB, SafetyLevel::protected_),
        candidate("log", ScanCategory::logs, 2'000'000),
        candidate("protected-large", ScanCategory::largeFiles, 10 * GB, SafetyLevel::protected_),
        candidate("cache", ScanCategory::caches, 3'000'000),
        trashed,
    };
    const CandidateRefs refs = CleanCandidates::refs(list);
    const std::vector<CandidateGroup> groups = CleanCandidates::grouped(refs);
    ASSERT_EQ(groups.size(), 3u);
    // Caches and logs together (5 MB), then large files and Trash (1 MB
    // movable), then the developer group of only protected items: 0 bytes,
    // however large.
    EXPECT_EQ(groups[0].intent, ReviewIntent::freeSpace);
    // Members keep the order of the list passed in: the 2 MB log stays ahead of the 3 MB cache.
    // Only the groups themselves are sorted by size.
    EXPECT_EQ(names(groups[0].candidates), (std::vector<std::string>{"log", "cache"}));
    EXPECT_EQ(groups[1].intent, ReviewIntent::forgotten);
    // The protected 10 GB file is still listed in its group, although only the 1 MB trashed item
    // counts towards the group's place.
    EXPECT_EQ(names(groups[1].candidates), (std::vector<std::string>{"protected-large", "trashed"}));
    EXPECT_EQ(groups[2].intent, ReviewIntent::developer);

    // Equal cleanable bytes (both 0) keep declaration order: developer before forgotten.
    const std::vector<ScanCandidate> unmovable{
        candidate("p-large", ScanCategory::largeFiles, 5 * GB, SafetyLevel::protected_),
        candidate("p-dev", ScanCategory::developer, 1 * GB, SafetyLevel::protected_),
    };
    // p-large comes first in the list and is bigger, yet the developer group leads, so neither
    // scan order nor raw size settles a tie.
    const auto tied = CleanCandidates::grouped(CleanCandidates::refs(unmovable));
    ASSERT_EQ(tied.size(), 2u);
    EXPECT_EQ(tied[0].intent, ReviewIntent::developer);
    EXPECT_EQ(tied[1].intent, ReviewIntent::forgotten);

    EXPECT_TRUE(CleanCandidates::grouped({}).empty());
    EXPECT_EQ(CleanCandidates::cleanableBytes({}), 0);
}

// Each of the last three items fails one condition: changed state, no recovery method, or
// protected. Of 5 + 7 + 11 + 13 = 36 bytes, only the first 5 count.
TEST(CleanCandidates, CleanableBytesCountOnlyMovableItemsAndSaturate) {
    ScanCandidate changed = candidate("changed", ScanCategory::caches, 7);
    changed.state = CandidateState::changed;
    ScanCandidate notTrash = candidate("kept", ScanCategory::caches, 11);
    notTrash.recovery = RecoveryMethod::none;
    const std::vector<ScanCandidate> list{candidate("a", ScanCategory::caches, 5), changed, notTrash,
                                          candidate("p", ScanCategory::caches, 13, SafetyLevel::protected_)};
    EXPECT_EQ(CleanCandidates::cleanableBytes(CleanCandidates::refs(list)), 5);

    // A damaged saved scan: sizes near the limit sum to the limit, not past it.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Adding the two sizes directly would overflow a signed 64-bit integer, which is undefined
    // behaviour, so the sum has to be capped before it passes the limit.
    const std::vector<ScanCandidate> damaged{candidate("x", ScanCategory::caches, max - 1),
                                             candidate("y", ScanCategory::caches, max - 1)};
    EXPECT_EQ(CleanCandidates::cleanableBytes(CleanCandidates::refs(damaged)), max);
}

// An item must be both container storage and unmovable. The OrbStack data can be moved and Photos
// is protected but not container storage, so only Docker.raw meets both conditions.
TEST(CleanCandidates, ManagedElsewhereIsTheUnmovableContainerStorageOnly) {
    ScanCandidate raw = candidate("Docker.raw", ScanCategory::largeFiles, 60 * GB, SafetyLevel::protected_);
    ScanCandidate orbMovable = candidate("data", ScanCategory::caches, 2 * GB);
    orbMovable.path = "/home/ann/Library/Group Containers/HUAQ24HBR6.dev.OrbStack/data";
    ScanCandidate plainProtected = candidate("Photos", ScanCategory::largeFiles, 9 * GB, SafetyLevel::protected_);
    const std::vector<ScanCandidate> list{orbMovable, raw, plainProtected};
    EXPECT_EQ(names(CleanCandidates::managedElsewhere(CleanCandidates::refs(list))),
              std::vector<std::string>{"Docker.raw"});
}

}  // namespace
}  // namespace dravik
