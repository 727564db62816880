#include "model/MakeRoomPolicy.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "core/FinderOrder.h"
#include "core/Saturating.h"
#include "core/TextRules.h"

namespace dravik::MakeRoomPolicy {
namespace {

// The search measures the goal in 400 units, whatever its size, and keeps
// one cost per reachable unit count up to twice the goal.
constexpr std::int64_t kGoalUnits = 400;
constexpr int kLastState = 800;
constexpr int kStateCount = kLastState + 1;
constexpr std::int64_t kWeightCap = 1600;
// One item costs as much as overshooting the goal by 100 %, a recently
// changed one twice that: fewer items win unless they overshoot by far more.
constexpr std::int64_t kOldItemCost = 400;
constexpr std::int64_t kRecentItemCost = 800;
constexpr double kUntouchedSeconds = 2'592'000;  // 30 days
constexpr std::int64_t kUnreachable = (std::int64_t{1} << 61) - 1;
constexpr std::size_t kSuggestionLimit = 10;
constexpr double kSecondsPerDay = 86'400;

std::uint32_t categoryRank(ScanCategory category) {
    switch (category) {
        case ScanCategory::installers: return 0;
        case ScanCategory::leftovers: return 1;
        case ScanCategory::caches:
        case ScanCategory::logs:
        case ScanCategory::developer: return 2;
        case ScanCategory::largeFiles: return 3;
        case ScanCategory::trash: return 4;
    }
    return 4;
}

bool isSuggestible(ScanCategory category) {
    return category != ScanCategory::trash && category != ScanCategory::largeFiles &&
           category != ScanCategory::developer;
}

// What the planner reads of one candidate, packed together: plans over tens
// of thousands of items must not chase every candidate's fields through
// memory on each comparison.
struct Entry {
    Uuid id;
    std::int64_t size = 0;
    const ScanCandidate* candidate = nullptr;  // for path ties; points into the caller's list
    std::uint32_t number = 0;                  // one per distinct id, dense from 0
    ScanCategory category = ScanCategory::caches;
    bool isSafe = false;
    bool untouched = false;  // changed at least 30 days before now
};
using Entries = std::vector<Entry>;

Entry entryOf(const ScanCandidate& c, Date now) {
    return Entry{c.id,
                 c.size,
                 &c,
                 0,
                 c.category,
                 c.safety == SafetyLevel::safe,
                 c.modifiedAt && now.timeIntervalSince(*c.modifiedAt) >= kUntouchedSeconds};
}

enum class Order { safe, review };

// A stable sort in safe order (larger first, then by path in the file
// manager's order) or review order (by category rank first). Scans hold tens
// of thousands of items and the model sorts them on every read, so the sizes
// and ranks go through a stable radix sort, linear in the items; only runs
// of equal size and rank are then sorted by path.
void sortInOrder(Entries& entries, Order order) {
    struct Key {
        std::uint64_t value;  // ascending value = descending size
        std::uint32_t at;
        std::uint32_t rank;
    };
    std::vector<Key> keys, spare(entries.size());
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto flipped = static_cast<std::uint64_t>(entries[i].size) ^ (std::uint64_t{1} << 63);
        keys.push_back(Key{~flipped, static_cast<std::uint32_t>(i),
                           order == Order::review ? categoryRank(entries[i].category) : 0U});
    }
    // Least significant digit first; a pass where every key has the same
    // digit changes nothing and is left out.
    constexpr int kDigitBits = 11;
    constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
    std::vector<std::size_t> counts(kBuckets);
    const auto pass = [&](auto digit) {
        std::ranges::fill(counts, 0);
        for (const Key& key : keys) ++counts[digit(key)];
        if (std::ranges::any_of(counts, [&](std::size_t c) { return c == keys.size(); })) return;
        std::size_t start = 0;
        for (std::size_t& c : counts) start += std::exchange(c, start);
        for (const Key& key : keys) spare[counts[digit(key)]++] = key;
        keys.swap(spare);
    };
    for (int shift = 0; shift < 64; shift += kDigitBits)
        pass([shift](const Key& key) { return (key.value >> shift) & (kBuckets - 1); });
    pass([](const Key& key) { return std::size_t{key.rank}; });

    const auto pathLess = [&](const Key& a, const Key& b) {
        return localizedStandardLess(entries[a.at].candidate->path, entries[b.at].candidate->path);
    };
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t end = first + 1;
        while (end < keys.size() && keys[end].value == keys[first].value && keys[end].rank == keys[first].rank) ++end;
        if (end - first > 1) std::stable_sort(keys.begin() + first, keys.begin() + end, pathLess);
        first = end;
    }

    Entries sorted;
    sorted.reserve(entries.size());
    for (const Key& key : keys) sorted.push_back(entries[key.at]);
    entries = std::move(sorted);
}

// Numbers the distinct ids of `entries` densely from 0 and returns how many
// there are, so that sets of ids become flags. A damaged scan may repeat an
// id; its entries share one number and are taken or left together.
std::uint32_t numberIDs(Entries& entries) {
    // Open addressing, at most half full, eight bytes a slot; the ids
    // themselves are compared only when the tags match.
    struct Slot {
        std::uint32_t tag = 0;  // 0: empty
        std::uint32_t number = 0;
    };
    std::vector<Slot> slots(std::bit_ceil(std::max<std::size_t>(16, entries.size() * 2)));
    const std::size_t mask = slots.size() - 1;
    std::vector<std::uint64_t> hashes;
    hashes.reserve(entries.size());
    for (const Entry& e : entries) {
        std::uint64_t h = std::hash<Uuid>{}(e.id);
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        hashes.push_back(h ^ (h >> 33));
    }
    std::vector<std::uint32_t> firstWith;  // by number: the first entry with that id
    // The table of a large scan outgrows the caches: its slots are fetched
    // a few entries ahead.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + kAhead < entries.size()) __builtin_prefetch(&slots[hashes[i + kAhead] & mask]);
        const auto tag = static_cast<std::uint32_t>(hashes[i] >> 32) | 1U;
        for (std::size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
            Slot& slot = slots[at];
            if (slot.tag == 0) {
                slot = Slot{tag, static_cast<std::uint32_t>(firstWith.size())};
                firstWith.push_back(static_cast<std::uint32_t>(i));
                entries[i].number = slot.number;
                break;
            }
            if (slot.tag == tag && entries[firstWith[slot.number]].id == entries[i].id) {
                entries[i].number = slot.number;
                break;
            }
        }
    }
    return static_cast<std::uint32_t>(firstWith.size());
}

std::int64_t totalSize(const Entries& items) {
    std::int64_t total = 0;
    for (const Entry& e : items) total = saturatingAdd(total, e.size);
    return total;
}

std::vector<Uuid> idsOf(const Entries& items) {
    std::vector<Uuid> ids;
    ids.reserve(items.size());
    for (const Entry& e : items) ids.push_back(e.id);
    return ids;
}

// Greedy top-up: walks `items` in their order and picks until `need` is
// covered or `limit` items are picked. When an item alone covers what is
// left, the last following item of the same tier that still covers it is
// taken instead, so a size-descending list gives the smallest sufficient one.
// Returns the positions picked, in pick order; `numbers` is the count of id
// numbers.
template <class Tier>
std::vector<std::uint32_t> fill(const Entries& items, std::int64_t need, std::size_t limit, std::uint32_t numbers,
                                Tier tier) {
    std::vector<std::uint32_t> picked;
    std::vector<std::uint8_t> used(numbers, 0);
    std::int64_t covered = 0;
    std::size_t position = 0;
    while (covered < need && picked.size() < limit && position < items.size()) {
        while (position < items.size() && used[items[position].number]) ++position;
        if (position == items.size()) break;
        const std::int64_t remaining = saturatingSubtract(need, covered);
        std::size_t pick = position;
        const auto pickTier = tier(items[pick]);
        if (items[pick].size >= remaining) {
            for (std::size_t next = position + 1; next < items.size(); ++next) {
                if (tier(items[next]) != pickTier || items[next].size < remaining) break;
                if (!used[items[next].number]) pick = next;
            }
        }
        picked.push_back(static_cast<std::uint32_t>(pick));
        used[items[pick].number] = 1;
        covered = saturatingAdd(covered, items[pick].size);
    }
    return picked;
}

// Which pool item improved which state: one bit per item and state.
class TakenFlags {
public:
    explicit TakenFlags(std::size_t items) : m_bits(items * kWordsPerItem, 0) {}
    void set(std::size_t item, int state) {
        m_bits[item * kWordsPerItem + static_cast<std::size_t>(state) / 64] |= std::uint64_t{1} << (state % 64);
    }
    bool test(std::size_t item, int state) const {
        return (m_bits[item * kWordsPerItem + static_cast<std::size_t>(state) / 64] >> (state % 64)) & 1U;
    }

private:
    static constexpr std::size_t kWordsPerItem = (kStateCount + 63) / 64;
    std::vector<std::uint64_t> m_bits;
};

// The chosen entries of `candidates` (which are in safe order) in safe order
// too: a stable sort of them in the order they were chosen. Only entries of
// equal size and path keep that order; all others keep the list's.
Entries inSafeOrder(const Entries& candidates, const std::vector<std::uint32_t>& chosen) {
    std::vector<std::uint32_t> chosenAs(candidates.size(), 0);  // 1 + place in `chosen`, 0 when not chosen
    for (std::size_t k = 0; k < chosen.size(); ++k) chosenAs[chosen[k]] = static_cast<std::uint32_t>(k + 1);
    Entries result;
    std::vector<std::uint32_t> order;
    result.reserve(chosen.size());
    order.reserve(chosen.size());
    for (std::size_t p = 0; p < candidates.size(); ++p) {
        if (chosenAs[p] == 0) continue;
        result.push_back(candidates[p]);
        order.push_back(chosenAs[p]);
    }
    for (std::size_t first = 0; first < result.size();) {
        std::size_t end = first + 1;
        while (end < result.size() && result[end].size == result[first].size &&
               result[end].candidate->path == result[first].candidate->path)
            ++end;
        if (end - first > 1) {
            std::vector<std::pair<std::uint32_t, Entry>> run;
            for (std::size_t k = first; k < end; ++k) run.emplace_back(order[k], result[k]);
            std::ranges::sort(run, {}, &std::pair<std::uint32_t, Entry>::first);
            for (std::size_t k = first; k < end; ++k) result[k] = run[k - first].second;
        }
        first = end;
    }
    return result;
}

// The minimum-cost cover of `goal` by the Safe items (given in safe order):
// a 0/1 knapsack over unit counts where a set's score is its item costs plus
// its overshoot in units. Time: items × 400 states; memory: items × 801 bits.
Entries leanestPlan(const Entries& candidates, std::int64_t goal, std::uint32_t numbers) {
    if (goal <= 0 || candidates.empty()) return {};
    // Rounded up, so that 400 units never fall short of the goal in bytes.
    const std::int64_t unit = goal < kGoalUnits ? 1 : goal / kGoalUnits + (goal % kGoalUnits != 0 ? 1 : 0);

    std::vector<std::uint32_t> pool;  // positions in `candidates` of the items of one unit or more
    Entries small;                    // the others
    std::vector<std::uint32_t> smallAt;
    for (std::size_t p = 0; p < candidates.size(); ++p) {
        if (candidates[p].size >= unit) {
            pool.push_back(static_cast<std::uint32_t>(p));
        } else {
            small.push_back(candidates[p]);
            smallAt.push_back(static_cast<std::uint32_t>(p));
        }
    }
    const std::size_t poolSize = pool.size();
    const auto item = [&](std::size_t i) -> const Entry& { return candidates[pool[i]]; };

    std::vector<int> weight(poolSize);
    for (std::size_t i = 0; i < poolSize; ++i) weight[i] = static_cast<int>(std::min(item(i).size / unit, kWeightCap));

    std::vector<std::int64_t> best(kStateCount, kUnreachable);
    best[0] = 0;
    TakenFlags taken(poolSize);
    struct Overflow {
        std::int64_t score;
        int state;
        std::size_t item;
    };
    std::optional<Overflow> overflow;  // the best set that runs past the table

    for (std::size_t i = 0; i < poolSize; ++i) {
        const std::int64_t cost = item(i).untouched ? kOldItemCost : kRecentItemCost;
        // Downwards, so an item extends only sets made without it. Sets that
        // already meet the goal are never extended.
        for (int s = static_cast<int>(kGoalUnits) - 1; s >= 0; --s) {
            const std::int64_t c = best[s];
            if (c >= kUnreachable) continue;
            const int s2 = s + weight[i];
            const std::int64_t c2 = c + cost;
            if (s2 <= kLastState) {
                if (c2 < best[s2]) {
                    best[s2] = c2;
                    taken.set(i, s2);
                }
            } else {
                const std::int64_t overshoot = saturatingAdd(item(i).size / unit, s - kGoalUnits);
                const std::int64_t score = saturatingAdd(c2, overshoot);
                if (!overflow || score < overflow->score) overflow = Overflow{score, s, i};
            }
        }
    }

    // The set that reached `state` from the items before pool place `before`,
    // as positions in `candidates`, last item first.
    const auto rebuild = [&](int state, std::size_t before, std::vector<std::uint32_t>& set) {
        for (std::size_t i = before; i-- > 0 && state > 0;) {
            if (taken.test(i, state)) {
                set.push_back(pool[i]);
                state -= weight[i];
            }
        }
    };

    struct Choice {
        int state;
        std::int64_t score;
    };
    std::optional<Choice> choice;
    for (int s = static_cast<int>(kGoalUnits); s <= kLastState; ++s) {
        if (best[s] >= kUnreachable) continue;
        const std::int64_t score = best[s] + (s - kGoalUnits);
        if (!choice || score < choice->score) choice = Choice{s, score};
    }
    // Sizes are rounded down to whole units, so a set short of 400 units may
    // still reach the goal in bytes; each of its items lost less than a unit.
    const std::int64_t firstNearMiss = std::max<std::int64_t>(1, kGoalUnits - static_cast<std::int64_t>(poolSize));
    for (auto s = static_cast<int>(firstNearMiss); s < kGoalUnits; ++s) {
        if (best[s] >= kUnreachable || (choice && best[s] >= choice->score)) continue;
        std::vector<std::uint32_t> set;
        rebuild(s, poolSize, set);
        std::int64_t bytes = 0;
        for (std::uint32_t p : set) bytes = saturatingAdd(bytes, candidates[p].size);
        if (bytes >= goal) choice = Choice{s, best[s]};
    }

    std::vector<std::uint32_t> chosen;
    if (overflow && (!choice || overflow->score < choice->score)) {
        chosen.push_back(pool[overflow->item]);
        rebuild(overflow->state, overflow->item, chosen);
    } else if (choice) {
        rebuild(choice->state, poolSize, chosen);
    } else {
        // Nothing of the pool reaches the goal: take all of it and top it up
        // with the items below one unit.
        chosen = pool;
        std::int64_t poolBytes = 0;
        for (std::uint32_t p : pool) poolBytes = saturatingAdd(poolBytes, candidates[p].size);
        for (std::uint32_t k : fill(small, saturatingSubtract(goal, poolBytes), std::numeric_limits<std::size_t>::max(),
                                    numbers, [](const Entry&) { return 0; }))
            chosen.push_back(smallAt[k]);
    }
    Entries result = inSafeOrder(candidates, chosen);

    // Drop what the goal does not need, smallest first; entries sharing an
    // id go together.
    std::vector<std::int64_t> bytesByNumber(numbers, 0);
    for (const Entry& e : result) bytesByNumber[e.number] = saturatingAdd(bytesByNumber[e.number], e.size);
    std::vector<std::uint8_t> dropped(numbers, 0);
    std::int64_t total = totalSize(result);
    for (std::size_t i = result.size(); i-- > 0;) {
        const std::uint32_t number = result[i].number;
        if (dropped[number]) continue;
        const std::int64_t without = saturatingSubtract(total, bytesByNumber[number]);
        if (without >= goal) {
            dropped[number] = 1;
            total = without;
        }
    }
    std::erase_if(result, [&](const Entry& e) { return dropped[e.number] != 0; });
    return result;
}

// Never Protected: only Safe and Review items pass.
bool isEligible(const ScanCandidate& c, const std::set<Uuid>& excluded, const std::set<std::string>& keptPaths) {
    return c.isSelectable() && c.fileSystemIdentity && !keptPaths.contains(c.path) && !excluded.contains(c.id);
}

}  // namespace

MakeRoomRecommendation recommend(const ScanSnapshot& snapshot, std::int64_t targetBytes,
                                 const std::set<Uuid>& stagedReviewCandidateIDs,
                                 const std::set<Uuid>& includedSafeCandidateIDs,
                                 const std::set<Uuid>& excludedCandidateIDs, const std::set<std::string>& keptPaths,
                                 Date now) {
    const std::int64_t goal = std::max<std::int64_t>(targetBytes, 0);

    Entries eligible;
    for (const ScanCandidate& c : snapshot.candidates)
        if (isEligible(c, excludedCandidateIDs, keptPaths)) eligible.push_back(entryOf(c, now));
    const std::uint32_t numbers = numberIDs(eligible);
    Entries safe, review;
    for (const Entry& e : eligible) (e.isSafe ? safe : review).push_back(e);
    sortInOrder(safe, Order::safe);
    sortInOrder(review, Order::review);

    std::vector<std::uint8_t> planned(numbers, 0);
    for (const Entry& e : leanestPlan(safe, goal, numbers)) planned[e.number] = 1;

    MakeRoomRecommendation result;
    result.targetBytes = goal;
    for (const Entry& e : safe) {
        if (planned[e.number] || includedSafeCandidateIDs.contains(e.id)) {
            result.safeCandidateIDs.push_back(e.id);
            result.safeCandidateBytes = saturatingAdd(result.safeCandidateBytes, e.size);
        } else {
            result.avoidedSafeCandidateIDs.push_back(e.id);
        }
    }

    std::int64_t stagedBytes = 0;
    Entries suggestionPool;
    for (const Entry& e : review) {
        if (stagedReviewCandidateIDs.contains(e.id))
            stagedBytes = saturatingAdd(stagedBytes, e.size);
        else if (isSuggestible(e.category))
            suggestionPool.push_back(e);
    }
    const std::int64_t need =
        std::max<std::int64_t>(0, saturatingSubtract(saturatingSubtract(goal, result.safeCandidateBytes), stagedBytes));
    Entries suggested;
    for (std::uint32_t k :
         fill(suggestionPool, need, kSuggestionLimit, numbers, [](const Entry& e) { return categoryRank(e.category); }))
        suggested.push_back(suggestionPool[k]);
    result.suggestedReviewCandidateIDs = idsOf(suggested);
    result.suggestedReviewCandidateBytes = totalSize(suggested);

    result.reviewCandidateIDs = idsOf(review);
    result.reviewCandidateBytes = totalSize(review);
    return result;
}

std::int64_t normalizedTargetGigabytes(std::string_view text, std::int64_t fallback) {
    const std::int64_t value = wholeNumber(trimmedWhitespaceAndNewlines(text)).value_or(fallback);
    return std::clamp<std::int64_t>(value, 1, 250);
}

std::vector<ScanCandidate> ordered(const std::vector<ScanCandidate>& candidates) {
    Entries safe, review;
    for (const ScanCandidate& c : candidates) {
        if (c.safety == SafetyLevel::safe)
            safe.push_back(entryOf(c, Date()));
        else if (c.safety == SafetyLevel::review)
            review.push_back(entryOf(c, Date()));
    }
    sortInOrder(safe, Order::safe);
    sortInOrder(review, Order::review);
    std::vector<ScanCandidate> result;
    result.reserve(safe.size() + review.size());
    for (const Entry& e : safe) result.push_back(*e.candidate);
    for (const Entry& e : review) result.push_back(*e.candidate);
    return result;
}

std::optional<std::string> ageDescription(const ScanCandidate& candidate, Date now) {
    if (!candidate.modifiedAt) return std::nullopt;
    // Toward zero; a date in the future (or no usable difference) is today.
    const double wholeDays = std::trunc(now.timeIntervalSince(*candidate.modifiedAt) / kSecondsPerDay);
    const std::int64_t days = wholeDays >= 1 ? static_cast<std::int64_t>(std::min(wholeDays, 1e15)) : 0;
    if (days <= 0) return "Changed today";
    if (days == 1) return "Changed yesterday";
    if (days < 30) return "Changed " + std::to_string(days) + " days ago";
    if (days < 60) return "Untouched for a month";
    if (days < 365) return "Untouched for " + std::to_string(days / 30) + " months";
    if (days < 730) return "Untouched for a year";
    return "Untouched for " + std::to_string(days / 365) + " years";
}

}  // namespace dravik::MakeRoomPolicy
