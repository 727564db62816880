/*
 * Checks how the policy picks items from a scan to reach a goal in bytes, using snapshots built in
 * memory. A test describes its items briefly, `candidate` and `snapshotOf` turn them into a scan,
 * and `recommend` hands that scan to the policy with the person's choices and a fixed time.
 * Expected results are either written out as id lists or worked out again inside the test, by an
 * exhaustive search or a plain stable sort. Where id lists are compared, their order counts too,
 * so those checks also cover ranking. The tests share only constants and these builders, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/FinderOrder.h"
#include "model/MakeRoomPolicy.h"

namespace dravik {
namespace {

constexpr std::int64_t GB = 1'000'000'000;
constexpr std::int64_t MB = 1'000'000;
constexpr double kDay = 86'400;
// A fixed instant, so that ages and their wording do not depend on the day the tests run.
const Date kNow = Date::since1970(1'800'000'000.0);

// Puts the number into the last two bytes, high byte first: 999 becomes 3 and 231. Numbers stay
// distinct up to 65,535; beyond that the high bits are lost and ids would repeat.
Uuid idNumber(int n) {
    Uuid::Bytes bytes{};
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    bytes[15] = static_cast<std::uint8_t>(n & 0xff);
    return Uuid(bytes);
}

std::vector<Uuid> ids(std::initializer_list<int> numbers) {
    std::vector<Uuid> result;
    for (int n : numbers) result.push_back(idNumber(n));
    return result;
}

// A short description of a candidate for designated initializers. Left at its defaults, an item is
// Safe, in the caches category and one day old, which makes it a recent and therefore expensive
// choice for the plan.
struct Item {
    int n;
    std::int64_t size;
    // An empty age leaves the candidate without a modification date; the random test counts such
    // an item as recent, not as untouched.
    std::optional<double> ageDays = 1;
    SafetyLevel safety = SafetyLevel::safe;
    ScanCategory category = ScanCategory::caches;
    std::string path = {};  // "/data/item <n>" when empty
};

// Fills only what the tests vary. Recovery method and state keep their own defaults, which the
// "eligible" case relies on to have its items listed.
ScanCandidate candidate(const Item& item) {
    ScanCandidate c;
    c.id = idNumber(item.n);
    c.category = item.category;
    c.path = item.path.empty() ? "/data/item " + std::to_string(item.n) : item.path;
    // Takes the text after the last slash. Without any slash, rfind gives npos, and npos + 1 wraps
    // to 0, so the whole path becomes the name.
    c.displayName = c.path.substr(c.path.rfind('/') + 1);
    c.size = item.size;
    c.safety = item.safety;
    if (item.ageDays) c.modifiedAt = kNow - *item.ageDays * kDay;
    // Every item needs an identity, because the policy lists no item without one; the item number
    // keeps the identities apart.
    c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(item.n)};
    return c;
}

// Keeps the items in the order given, so a test may change `candidates[0]` and know which item it
// is. The snapshot's own id, 999, is larger than the item numbers used with it.
ScanSnapshot snapshotOf(const std::vector<Item>& items) {
    ScanSnapshot s;
    s.id = idNumber(999);
    s.status = ScanStatus::ready;
    s.completedAt = kNow - 60;
    for (const Item& item : items) s.candidates.push_back(candidate(item));
    return s;
}

// The person's choices, all empty by default so that a test names only the one it is about. Kept
// items are given by path, the other three by id.
struct Choices {
    std::set<Uuid> staged = {};
    std::set<Uuid> included = {};
    std::set<Uuid> excluded = {};
    std::set<std::string> kept = {};
};

MakeRoomRecommendation recommend(const ScanSnapshot& snapshot, std::int64_t goal, const Choices& choices = {}) {
    return MakeRoomPolicy::recommend(snapshot, goal, choices.staged, choices.included, choices.excluded, choices.kept,
                                     kNow);
}

// A Review item with the default age of one day. Only the category and size differ between most
// uses, as these two decide its rank.
Item review(int n, std::int64_t size, ScanCategory category = ScanCategory::caches) {
    return Item{.n = n, .size = size, .safety = SafetyLevel::review, .category = category};
}

// ---- the leanest-plan search -------------------------------------------------

struct SearchCase {
    std::string name;
    std::int64_t goal;
    std::vector<Item> items;
    // Compared as a list, so the ids must stand in the policy's order, larger items first, and not
    // in the order of `items`.
    std::vector<Uuid> planned;
    std::vector<Uuid> suggested = {};
};

// The small cases follow the score that the random test below computes: 800 for a recent item, 400
// for one untouched for 30 days, plus 1 for each unit above 400. For a goal of 5 GB a unit is
// 12,500,000 bytes, so 6 GB is 480 units and costs 480 if untouched but 880 if recent.
TEST(MakeRoomPolicy, PlansTheCheapestSetThatReachesTheGoal) {
    // In the two overflow cases 20 GB is 1,600 units. As a recent item it costs 800 + 1,200 =
    // 2,000 and loses to two recent 3 GB items at 1,600 + 80 = 1,680; untouched it costs 400 +
    // 1,200 = 1,600 and wins.
    const std::vector<SearchCase> cases = {
        {"one untouched item beats two recent ones",
         5 * GB,
         {{.n = 1, .size = 6 * GB, .ageDays = 40}, {.n = 2, .size = 3 * GB}, {.n = 3, .size = 2'500 * MB}},
         ids({1})},
        {"two untouched items beat one recent",
         5 * GB,
         {{.n = 1, .size = 6 * GB},
          {.n = 2, .size = 3 * GB, .ageDays = 40},
          {.n = 3, .size = 2'500 * MB, .ageDays = 40}},
         ids({2, 3})},
        {"an item overflowing the table loses to two",
         5 * GB,
         {{.n = 1, .size = 20 * GB}, {.n = 2, .size = 3 * GB}, {.n = 3, .size = 3 * GB}},
         ids({2, 3})},
        {"an untouched item overflowing the table wins",
         5 * GB,
         {{.n = 1, .size = 20 * GB, .ageDays = 40}, {.n = 2, .size = 3 * GB}, {.n = 3, .size = 3 * GB}},
         ids({1})},
        {"exactly 400 units beats an overshoot",
         5 * GB,
         {{.n = 1, .size = 4 * GB}, {.n = 2, .size = 2 * GB}, {.n = 3, .size = 1 * GB}},
         ids({1, 3})},
        {"a pair short in units but not in bytes beats an overshooting pair",
         5 * GB,
         {{.n = 1, .size = 2'600 * MB}, {.n = 2, .size = 2'511'250'000}, {.n = 3, .size = 2'488'750'000}},
         ids({2, 3})},
        {"out of reach: every item, the rest suggested from Review items",
         5 * GB,
         {{.n = 1, .size = 3 * GB},
          {.n = 2, .size = 1 * GB},
          review(10, 1'500 * MB),
          review(11, 1'200 * MB),
          review(12, 500 * MB)},
         ids({1, 2}),
         ids({11})},
        {"a goal below 400 bytes counts single bytes", 300, {{.n = 1, .size = 350}, {.n = 2, .size = 100}}, ids({1})},
        {"items not needed are dropped, smallest first", 200, {{.n = 1, .size = 250}, {.n = 2, .size = 150}}, ids({1})},
        {"an item below one unit is left out when larger ones reach",
         5 * GB,
         {{.n = 1, .size = 6 * GB}, {.n = 2, .size = 10 * MB, .ageDays = 400}},
         ids({1})},
        {"items below one unit top up what larger ones cannot reach",
         5 * GB,
         {{.n = 1, .size = 4'990 * MB}, {.n = 2, .size = 12 * MB}, {.n = 3, .size = 11 * MB}, {.n = 4, .size = 5 * MB}},
         ids({1, 3})},
        // A goal that is no multiple of 400 bytes: 400 units must not fall
        // short of it, so the 5,000,000,000-byte item (just short) loses.
        {"a goal that is no multiple of 400 is met in bytes",
         5'000'000'399,
         {{.n = 1, .size = 5 * GB}, {.n = 2, .size = 6'000'000'399}, review(10, 1'000)},
         ids({2})},
        {"the same items for a whole-gigabyte goal",
         5 * GB,
         {{.n = 1, .size = 5 * GB}, {.n = 2, .size = 6'000'000'399}, review(10, 1'000)},
         ids({1})},
    };
    // Units round down, so bytes have the last word. The pair of 2,511,250,000 and 2,488,750,000
    // bytes is 200 + 199 = 399 units, yet adds up to exactly 5 GB and must be accepted. For the
    // goal of 5,000,000,399 a unit is 12,500,001 bytes, and the 5 GB item yields only 399 of them.
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanSnapshot snapshot = snapshotOf(c.items);
        const MakeRoomRecommendation r = recommend(snapshot, c.goal);
        EXPECT_EQ(r.targetBytes, c.goal);
        EXPECT_EQ(r.safeCandidateIDs, c.planned);
        EXPECT_EQ(r.suggestedReviewCandidateIDs, c.suggested);
        std::int64_t plannedBytes = 0;
        std::vector<Uuid> avoided;
        // Walks the policy's own order, because the avoided list is expected in that order as
        // well. Both expectations come from `planned`, so each Safe item must be either planned or
        // avoided.
        for (const ScanCandidate& item : MakeRoomPolicy::ordered(snapshot.candidates)) {
            if (item.safety != SafetyLevel::safe) continue;
            if (std::find(c.planned.begin(), c.planned.end(), item.id) != c.planned.end())
                plannedBytes += item.size;
            else
                avoided.push_back(item.id);
        }
        EXPECT_EQ(r.safeCandidateBytes, plannedBytes);
        EXPECT_EQ(r.avoidedSafeCandidateIDs, avoided);
    }
}

// Every plan against an exhaustive search of all subsets of small pools.
TEST(MakeRoomPolicy, RandomPlansAreAsLeanAsTheBestSubset) {
    // The fixed seed repeats the same rounds on every run with one standard library. The
    // distributions may draw other values with another library, so the checks hold for any pool
    // and name no expected ids.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 2000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::int64_t goal = std::uniform_int_distribution<std::int64_t>(1 * GB, 250 * GB)(random);
        // Rounded up, so that 400 units can never be less than the goal. A goal of 1,000,000,001
        // gives 2,500,001 bytes per unit, and 400 of those are 1,000,000,400 bytes.
        const std::int64_t unit = (goal + 399) / 400;
        const int count = std::uniform_int_distribution<int>(1, 10)(random);
        std::vector<Item> items;
        for (int n = 1; n <= count; ++n) {
            // Log-uniform from a 2000th of the goal to 2.5 times the goal, so
            // some items fall below one unit and some overflow the table.
            const double exponent = std::uniform_real_distribution<double>(std::log(0.0005), std::log(2.5))(random);
            const auto size = static_cast<std::int64_t>(static_cast<double>(goal) * std::exp(exponent));
            // Draws no date, 30 days or 60 days. The 30 sits exactly on the limit and must already
            // count as untouched.
            const int age = std::uniform_int_distribution<int>(0, 2)(random);
            items.push_back(
                {.n = n, .size = size, .ageDays = age == 0 ? std::nullopt : std::optional<double>(age * 30.0)});
        }
        const auto cost = [](const Item& item) { return item.ageDays && *item.ageDays >= 30 ? 400 : 800; };
        // Gives no score to a set below 400 units. Otherwise the score is the summed cost plus the
        // units above 400: two recent items of 240 units each score 1,600 + 80 = 1,680.
        const auto score = [&](const std::vector<const Item*>& set) -> std::optional<std::int64_t> {
            std::int64_t units = 0, total = 0;
            for (const Item* item : set) {
                units += item->size / unit;
                total += cost(*item);
            }
            return units >= 400 ? std::optional(total + units - 400) : std::nullopt;
        };

        const MakeRoomRecommendation r = recommend(snapshotOf(items), goal);
        std::vector<const Item*> plan;
        std::int64_t planBytes = 0, allBytes = 0;
        for (const Item& item : items) {
            allBytes += item.size;
            if (std::find(r.safeCandidateIDs.begin(), r.safeCandidateIDs.end(), idNumber(item.n)) !=
                r.safeCandidateIDs.end()) {
                plan.push_back(&item);
                planBytes += item.size;
            }
        }
        EXPECT_EQ(plan.size() + r.avoidedSafeCandidateIDs.size(), items.size());
        // When all items together fall short, the plan must take every one of them, and there is
        // no leanest set to compare with.
        if (allBytes < goal) {
            EXPECT_EQ(plan.size(), items.size());
            continue;
        }
        ASSERT_GE(planBytes, goal);
        // No planned item may be superfluous: taking out any single one has to bring the plan
        // below the goal.
        for (const Item* item : plan) EXPECT_LT(planBytes - item->size, goal) << "item " << item->n << " not needed";

        std::optional<std::int64_t> best;
        // Each bit of the mask stands for one item, so ten items give at most 1,023 subsets. The
        // empty set is left out, since it cannot reach a goal above zero.
        for (std::uint32_t mask = 1; mask < (1U << count); ++mask) {
            std::vector<const Item*> subset;
            for (int i = 0; i < count; ++i)
                if (mask & (1U << i)) subset.push_back(&items[static_cast<std::size_t>(i)]);
            if (const auto s = score(subset); s && (!best || *s < *best)) best = s;
        }
        // Rounding down can leave every subset under 400 units although the bytes suffice. There
        // is then no score to compare with, and the byte checks above are all that applies.
        if (!best) continue;
        std::int64_t planUnits = 0, planScore = 0;
        for (const Item* item : plan) {
            planUnits += item->size / unit;
            planScore += cost(*item);
        }
        // The plan may reach the goal in bytes with fewer than 400 units, so a shortfall must not
        // lower its score.
        planScore += std::max<std::int64_t>(0, planUnits - 400);
        // Not an equality, because a plan that is short in units but not in bytes is missing from
        // the search and may be cheaper than its best.
        EXPECT_LE(planScore, *best);
    }
}

// ---- eligibility and the person's choices ----------------------------------

TEST(MakeRoomPolicy, IneligibleItemsAppearInNoList) {
    struct Case {
        std::string name;
        std::function<void(ScanCandidate&)> spoil;
        Choices choices = {};
        bool listed = false;
    };
    // An entry that stops after the lambda keeps the defaults: no choices, and expected in no
    // list. The kept paths match the ones `candidate` makes up for items 1 and 2.
    const std::vector<Case> cases = {
        {"eligible", [](ScanCandidate&) {}, {}, true},
        {"protected", [](ScanCandidate& c) { c.safety = SafetyLevel::protected_; }},
        {"not recoverable from the Trash", [](ScanCandidate& c) { c.recovery = RecoveryMethod::none; }},
        {"changed since the scan", [](ScanCandidate& c) { c.state = CandidateState::changed; }},
        {"missing", [](ScanCandidate& c) { c.state = CandidateState::missing; }},
        {"without a file-system identity", [](ScanCandidate& c) { c.fileSystemIdentity.reset(); }},
        {"on a kept path", [](ScanCandidate&) {}, {.kept = {"/data/item 1", "/data/item 2"}}},
        {"taken out by the person", [](ScanCandidate&) {}, {.excluded = {idNumber(1), idNumber(2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Item 1 is Safe and item 2 is Review, so every reason is tried on both kinds. Item 3 is
        // left alone and shows that the rest of the plan survives: the Safe total is 6 + 1 = 7 GB,
        // or 1 GB once item 1 drops out.
        ScanSnapshot snapshot = snapshotOf({{.n = 1, .size = 6 * GB}, review(2, 2 * GB), {.n = 3, .size = 1 * GB}});
        c.spoil(snapshot.candidates[0]);
        c.spoil(snapshot.candidates[1]);
        // Out of reach, so every eligible item lands in some list.
        const MakeRoomRecommendation r = recommend(snapshot, 100 * GB, c.choices);
        for (const int n : {1, 2}) {
            const Uuid id = idNumber(n);
            const bool listed = std::ranges::count(r.safeCandidateIDs, id) +
                                    std::ranges::count(r.reviewCandidateIDs, id) +
                                    std::ranges::count(r.suggestedReviewCandidateIDs, id) +
                                    std::ranges::count(r.avoidedSafeCandidateIDs, id) >
                                0;
            EXPECT_EQ(listed, c.listed) << "item " << n;
        }
        EXPECT_EQ(r.safeCandidateBytes, c.listed ? 7 * GB : 1 * GB);
        EXPECT_EQ(r.reviewCandidateBytes, c.listed ? 2 * GB : 0);
    }
}

TEST(MakeRoomPolicy, IncludedSafeItemsGoOnTopOfThePlan) {
    const ScanSnapshot snapshot = snapshotOf({{.n = 1, .size = 6 * GB, .ageDays = 40},
                                              {.n = 2, .size = 2 * GB},
                                              {.n = 3, .size = 1 * GB},
                                              review(4, 3 * GB)});
    // Ids that name no Safe item (a Review item, an unknown one) change nothing.
    const MakeRoomRecommendation plain = recommend(snapshot, 5 * GB, {.included = {idNumber(4), idNumber(77)}});
    EXPECT_EQ(plain, recommend(snapshot, 5 * GB));
    EXPECT_EQ(plain.safeCandidateIDs, ids({1}));

    // Item 1 reaches the goal by itself. Including item 3 does not replace it or shrink the plan,
    // but raises the total to 6 + 1 = 7 GB.
    const MakeRoomRecommendation r = recommend(snapshot, 5 * GB, {.included = {idNumber(3)}});
    EXPECT_EQ(r.safeCandidateIDs, ids({1, 3}));
    EXPECT_EQ(r.safeCandidateBytes, 7 * GB);
    EXPECT_EQ(r.avoidedSafeCandidateIDs, ids({2}));
}

TEST(MakeRoomPolicy, StagedReviewItemsOnlyLowerWhatIsSuggested) {
    const ScanSnapshot snapshot = snapshotOf({{.n = 1, .size = 5 * GB},
                                              {.n = 2, .size = 3 * GB},
                                              review(10, 2 * GB),
                                              review(11, 1'500 * MB, ScanCategory::logs),
                                              review(12, 400 * MB)});
    // The Safe plan still aims at the whole goal: 5 GB, not 3 GB + the staged 2 GB.
    const MakeRoomRecommendation staged = recommend(snapshot, 5 * GB, {.staged = {idNumber(10)}});
    EXPECT_EQ(staged.safeCandidateIDs, ids({1}));
    // Being staged does not take an item off the Review list or out of its total: 2,000 + 1,500 +
    // 400 = 3,900 MB. Caches and logs share a rank, so size decides the order here.
    EXPECT_EQ(staged.reviewCandidateIDs, ids({10, 11, 12}));
    EXPECT_EQ(staged.reviewCandidateBytes, 3'900 * MB);
    EXPECT_TRUE(staged.suggestedReviewCandidateIDs.empty());

    // Safe items alone fall 1 GB short of 9 GB; a staged 400 MB leaves 600 MB:
    // the staged item is never suggested, the smallest one that covers it is.
    const MakeRoomRecommendation rest = recommend(snapshot, 9 * GB, {.staged = {idNumber(12)}});
    EXPECT_EQ(rest.safeCandidateIDs, ids({1, 2}));
    EXPECT_EQ(rest.suggestedReviewCandidateIDs, ids({11}));
    EXPECT_EQ(rest.suggestedReviewCandidateBytes, 1'500 * MB);
    EXPECT_EQ(rest.reviewCandidateIDs, ids({10, 11, 12}));

    // A Safe id among the staged ones is no Review item: nothing changes.
    EXPECT_EQ(recommend(snapshot, 9 * GB, {.staged = {idNumber(2)}}), recommend(snapshot, 9 * GB));
}

TEST(MakeRoomPolicy, SuggestsReviewItemsGreedilyByRank) {
    struct Case {
        std::string name;
        std::int64_t goal;
        std::vector<Item> items;
        std::vector<Uuid> suggested;
    };
    // No case has Safe items, so the whole goal is the need. With a need of 10, the 7 does not
    // cover it and is taken, leaving 3; of the 6, 5 and 1 that follow, the 5 is the last to cover
    // 3 and ends the search. The twelve equal items rely on "item 2" sorting before "item 10".
    const std::vector<Case> cases = {
        {"the last item of the rank that still covers the need",
         5,
         {review(1, 8), review(2, 6), review(3, 4)},
         ids({2})},
        {"a covering item of a lower rank ends the look-ahead",
         5,
         {review(1, 8, ScanCategory::installers), review(2, 6)},
         ids({1})},
        {"items too small are taken in order until one covers",
         10,
         {review(1, 7), review(2, 6), review(3, 5), review(4, 1)},
         ids({1, 3})},
        {"the Trash, large files and developer items are never suggested",
         5 * GB,
         {review(1, 9 * GB, ScanCategory::trash), review(2, 9 * GB, ScanCategory::largeFiles),
          review(3, 9 * GB, ScanCategory::developer), review(4, 1 * GB, ScanCategory::leftovers)},
         ids({4})},
        {"at most ten, even when the need stays open",
         100,
         {review(1, 1), review(2, 1), review(3, 1), review(4, 1), review(5, 1), review(6, 1), review(7, 1),
          review(8, 1), review(9, 1), review(10, 1), review(11, 1), review(12, 1)},
         ids({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MakeRoomRecommendation r = recommend(snapshotOf(c.items), c.goal);
        EXPECT_EQ(r.suggestedReviewCandidateIDs, c.suggested);
    }
}

TEST(MakeRoomPolicy, AGoalOfZeroOrLessPlansOnlyWhatWasIncluded) {
    const ScanSnapshot snapshot =
        snapshotOf({{.n = 1, .size = 6 * GB}, {.n = 2, .size = 2 * GB}, {.n = 3, .size = 1 * GB}, review(4, 3 * GB)});
    // The lowest 64-bit value is included because negating it, or subtracting a positive size from
    // it, would overflow.
    for (const std::int64_t goal : {std::int64_t{0}, std::int64_t{-5}, std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(goal);
        const MakeRoomRecommendation r = recommend(snapshot, goal, {.included = {idNumber(2)}});
        EXPECT_EQ(r.targetBytes, 0);
        EXPECT_EQ(r.safeCandidateIDs, ids({2}));
        EXPECT_EQ(r.avoidedSafeCandidateIDs, ids({1, 3}));
        EXPECT_TRUE(r.suggestedReviewCandidateIDs.empty());
        EXPECT_EQ(r.suggestedReviewCandidateBytes, 0);
        EXPECT_EQ(r.reviewCandidateIDs, ids({4}));
    }
}

// A damaged saved scan: sizes of zero, below zero or near the 64-bit limit,
// and one id twice.
TEST(MakeRoomPolicy, ADamagedScanGivesAPlanWithoutOverflow) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Item 3 covers the goal alone. The empty and negative items add nothing, yet still show up as
    // avoided, ranked by size with 0 ahead of -3 GB.
    const ScanSnapshot zeroes = snapshotOf({{.n = 1, .size = 0}, {.n = 2, .size = -3 * GB}, {.n = 3, .size = 6 * GB}});
    const MakeRoomRecommendation small = recommend(zeroes, 5 * GB);
    EXPECT_EQ(small.safeCandidateIDs, ids({3}));
    EXPECT_EQ(small.avoidedSafeCandidateIDs, ids({1, 2}));

    const ScanSnapshot huge = snapshotOf(
        {{.n = 1, .size = kMax}, {.n = 2, .size = kMax - 1}, review(3, kMax), review(4, kMax, ScanCategory::logs)});
    // The two Safe sizes add up to more than 64 bits can hold, so the totals are expected to stop
    // at the maximum, not wrap to a negative number. Including item 2 puts both into the plan for
    // all three goals.
    for (const std::int64_t goal : {std::int64_t{5}, 5 * GB, kMax}) {
        SCOPED_TRACE(goal);
        const MakeRoomRecommendation r = recommend(huge, goal, {.included = {idNumber(2)}});
        EXPECT_EQ(r.safeCandidateIDs, ids({1, 2}));
        EXPECT_EQ(r.safeCandidateBytes, kMax);
        EXPECT_EQ(r.reviewCandidateBytes, kMax);
        EXPECT_TRUE(r.suggestedReviewCandidateIDs.empty());
    }

    // Two entries share id 1: the plan takes or leaves them together.
    ScanSnapshot twice = snapshotOf({{.n = 1, .size = 3 * GB}, {.n = 2, .size = 3 * GB}, {.n = 3, .size = 1 * GB}});
    // Only the id is changed; path and identity still differ. Both entries are needed, as 3 + 1 GB
    // misses the goal, and the id is expected once per entry.
    twice.candidates[1].id = idNumber(1);
    const MakeRoomRecommendation r = recommend(twice, 5 * GB);
    EXPECT_EQ(r.safeCandidateIDs, ids({1, 1}));
    EXPECT_EQ(r.safeCandidateBytes, 6 * GB);
    EXPECT_EQ(r.avoidedSafeCandidateIDs, ids({3}));
}

// ---- the shared rules ------------------------------------------------------

TEST(MakeRoomPolicy, ReadsTypedGoals) {
    struct Case {
        std::string text;
        std::int64_t fallback;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {" 42\n", 9, 42},
        {"\t+7 ", 9, 7},
        {"0", 9, 1},
        {"-3", 9, 1},
        {"999", 9, 250},
        {"12.5", 9, 9},
        {"abc", 9, 9},
        {"", 9, 9},
        {"\u0664\u0662", 9, 9},  // Arabic-Indic digits: only ASCII digits count
        {"12345678901234567890", 9, 9},
        {"4 2", 9, 9},
        {"abc", 0, 1},
        {"abc", 300, 250},
        {"\u200342\u2003", 9, 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeRoomPolicy::normalizedTargetGigabytes(c.text, c.fallback), c.expected)
            << "\"" << c.text << "\" with fallback " << c.fallback;
    }
}

TEST(MakeRoomPolicy, OrdersSafeItemsThenReviewItemsByRank) {
    // Category outranks size among Review items: the 1 GB installer comes first and the 5 GB Trash
    // item last. The protected item is left out although it is the largest.
    const std::vector<ScanCandidate> mixed = {
        candidate({.n = 1, .size = 9 * GB, .safety = SafetyLevel::protected_}),
        candidate(review(2, 5 * GB, ScanCategory::trash)),
        candidate(review(3, 1 * GB, ScanCategory::installers)),
        candidate({.n = 4, .size = 1 * GB}),
        candidate({.n = 5, .size = 3 * GB, .path = "/data/Item 10"}),
        candidate(review(6, 2 * GB, ScanCategory::logs)),
        candidate(review(7, 3 * GB, ScanCategory::caches)),
        candidate({.n = 8, .size = 3 * GB, .path = "/data/item 9"}),
        candidate(review(9, 2 * GB, ScanCategory::leftovers)),
        candidate(review(10, 2 * GB, ScanCategory::developer)),
        candidate(review(11, 4 * GB, ScanCategory::largeFiles)),
    };
    std::vector<Uuid> order;
    for (const ScanCandidate& c : MakeRoomPolicy::ordered(mixed)) order.push_back(c.id);
    // Equal sizes by path, case aside and digits by value: "item 9" before
    // "Item 10", "item 6" before "item 10".
    EXPECT_EQ(order, ids({8, 5, 4, 3, 9, 7, 6, 10, 11, 2}));
}

// Long lists with many equal sizes, sizes below zero and near the limits:
// the same order as a plain stable sort by the rules.
TEST(MakeRoomPolicy, OrdersLongListsLikeAStableSort) {
    constexpr std::array sizes{std::numeric_limits<std::int64_t>::min(), std::int64_t{-5}, std::int64_t{0},
                               std::int64_t{1},  std::int64_t{2'048},  std::int64_t{4'194'304},
                               5 * GB,            std::numeric_limits<std::int64_t>::max()};
    constexpr std::array safety{SafetyLevel::safe, SafetyLevel::review, SafetyLevel::protected_};
    // Uses plain remainders of the generator instead of distributions, and braces evaluate their
    // initializers from left to right, so the list is the same with every standard library.
    std::mt19937_64 random(7);
    std::vector<ScanCandidate> list;
    for (int n = 1; n <= 3000; ++n) {
        // Forty paths for 3,000 items produce many entries equal in both size and path, where only
        // the original position can decide.
        Item item{.n = n,
                  .size = sizes[random() % sizes.size()],
                  .safety = safety[random() % safety.size()],
                  .category = kAllScanCategories[random() % kAllScanCategories.size()],
                  .path = "/data/item " + std::to_string(random() % 40)};
        // Adding 1 to the maximum would be signed overflow, so that size stays as it is.
        if (item.size < std::numeric_limits<std::int64_t>::max()) item.size += static_cast<std::int64_t>(random() % 2);
        // Flips the sign without overflow, since ~x equals -x - 1: 5 becomes -6, and the minimum
        // becomes the maximum, where a plain minus would fail.
        if (random() % 2) item.size = ~item.size;
        list.push_back(candidate(item));
    }
    // The ranking is spelled out again so that the policy is not checked against itself.
    // Categories not named here share rank 2 and are told apart by size and path.
    const auto rank = [](ScanCategory c) {
        switch (c) {
            case ScanCategory::installers: return 0;
            case ScanCategory::leftovers: return 1;
            case ScanCategory::largeFiles: return 3;
            case ScanCategory::trash: return 4;
            default: return 2;
        }
    };
    const auto safeLess = [](const ScanCandidate& a, const ScanCandidate& b) {
        return a.size != b.size ? a.size > b.size : localizedStandardLess(a.path, b.path);
    };
    std::vector<ScanCandidate> safe, review;
    for (const ScanCandidate& c : list) {
        if (c.safety == SafetyLevel::safe) safe.push_back(c);
        if (c.safety == SafetyLevel::review) review.push_back(c);
    }
    // Entries that compare equal must keep their order from `list`; an unstable sort could pass on
    // short lists and swap them on long ones.
    std::stable_sort(safe.begin(), safe.end(), safeLess);
    std::stable_sort(review.begin(), review.end(), [&](const ScanCandidate& a, const ScanCandidate& b) {
        return rank(a.category) != rank(b.category) ? rank(a.category) < rank(b.category) : safeLess(a, b);
    });
    safe.insert(safe.end(), review.begin(), review.end());
    // Compares whole candidates. As the ids are all distinct, two swapped entries of equal size
    // and path are noticed as well.
    EXPECT_EQ(MakeRoomPolicy::ordered(list), safe);
}

TEST(MakeRoomPolicy, DescribesAnItemsAge) {
    struct Case {
        std::optional<double> ageSeconds;
        std::optional<std::string> expected;
    };
    // Ages are cut down to whole days, then to months of 30 and years of 365 days: 364 days are 12
    // months, 729 days still one year. A date in the future counts as today, and no date gives no
    // text.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {-30 * kDay, "Changed today"},
        {0, "Changed today"},
        {86'399, "Changed today"},
        {86'400, "Changed yesterday"},
        {2 * kDay - 1, "Changed yesterday"},
        {2 * kDay, "Changed 2 days ago"},
        {29 * kDay, "Changed 29 days ago"},
        {30 * kDay, "Untouched for a month"},
        {59 * kDay, "Untouched for a month"},
        {60 * kDay, "Untouched for 2 months"},
        {89 * kDay, "Untouched for 2 months"},
        {364 * kDay, "Untouched for 12 months"},
        {365 * kDay, "Untouched for a year"},
        {729 * kDay, "Untouched for a year"},
        {730 * kDay, "Untouched for 2 years"},
        {1'095 * kDay, "Untouched for 3 years"},
        {Date::distantFuture() - Date::distantPast(), "Untouched for 4002 years"},
    };
    for (const Case& c : cases) {
        ScanCandidate item = candidate({.n = 1, .size = 1});
        // `candidate` sets a date one day back, which has to go first, or the case without a date
        // would read as yesterday.
        item.modifiedAt.reset();
        if (c.ageSeconds) item.modifiedAt = kNow - *c.ageSeconds;
        EXPECT_EQ(MakeRoomPolicy::ageDescription(item, kNow), c.expected) << c.ageSeconds.value_or(-1);
    }
}

}  // namespace
}  // namespace dravik
