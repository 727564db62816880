/*
 * Derives the page's plan and the words that go with it. MakeRoomCandidates::of copies a scan's
 * candidates once and indexes them; deriveMakeRoomPlan then sorts the recommendation's ids, under
 * the draft's choices, into lists of pointers into that copy. The plan shares ownership of the
 * copy, so its pointers hold as long as the plan does. planSubtitle and nextStep only read a
 * finished plan.
 */
#include "screens/makeroom/MakeRoomPlan.h"

#include <algorithm>
#include <unordered_set>

#include "core/Saturating.h"

namespace dravik {

namespace {

constexpr std::int64_t kGigabyte = 1'000'000'000;
// Items changed within thirty days may grow back.
constexpr double kRecentAge = 2'592'000;

}  // namespace

// A goal of 5 gives 5,000,000,000 bytes. The multiplication saturates, so a huge typed goal cannot
// wrap around to a small or negative one.
std::int64_t makeRoomTargetBytes(std::int64_t gigabytes) { return saturatingMultiply(gigabytes, kGigabyte); }

// The index points at elements of the vector beside it, so the vector has to be complete before
// indexing and must not change afterwards. Handing the result out as a shared pointer to const
// keeps it that way.
std::shared_ptr<const MakeRoomCandidates> MakeRoomCandidates::of(const ScanSnapshot& snapshot) {
    auto made = std::make_shared<MakeRoomCandidates>();
    made->candidates = snapshot.candidates;
    made->byID.reserve(made->candidates.size());
    for (const ScanCandidate& c : made->candidates) made->byID.emplace(c.id, &c);  // the first of a repeated id stays
    return made;
}

const ScanCandidate* MakeRoomCandidates::find(const Uuid& id) const {
    auto found = byID.find(id);
    return found == byID.end() ? nullptr : found->second;
}

std::vector<MakeRoomMeterSegment> MakeRoomPlan::meterSegments() const {
    std::vector<MakeRoomMeterSegment> segments;
    segments.reserve(planned.size());
    for (const ScanCandidate* c : planned)
        segments.push_back({c->id, c->displayName, c->size, c->safety != SafetyLevel::safe});
    return segments;
}

MakeRoomPlan deriveMakeRoomPlan(std::shared_ptr<const MakeRoomCandidates> candidates, const MakeRoomDraft& draft,
                                MakeRoomRecommendation recommendation, const std::set<std::string>& keptPaths) {
    const MakeRoomCandidates& pool = *candidates;
    // Each candidate once per list, whatever the recommendation repeats.
    std::unordered_set<Uuid> listed;
    // An id is marked as listed only once it has been found and accepted, and the recommendation's
    // order is kept.
    auto each = [&](const std::vector<Uuid>& ids, auto&& keep, MakeRoomItems& into) {
        for (const Uuid& id : ids) {
            const ScanCandidate* found = pool.find(id);
            if (found && keep(id) && listed.insert(id).second) into.push_back(found);
        }
    };
    const std::set<Uuid>& added = draft.addedReviewCandidateIDs().value();
    const std::set<Uuid>& omitted = draft.omittedCandidateIDs().value();
    auto all = [](const Uuid&) { return true; };

    MakeRoomPlan plan;
    plan.targetBytes = makeRoomTargetBytes(draft.targetGigabytes().value());
    each(recommendation.safeCandidateIDs, all, plan.planned);
    // `listed` is not cleared between these two calls, so an id named as both safe and review is
    // planned, and counted in plannedBytes, once.
    each(recommendation.reviewCandidateIDs, [&](const Uuid& id) { return added.contains(id); }, plan.planned);
    // Being stable, the sort keeps items of equal size in recommendation order, safe ones before
    // staged review ones.
    std::stable_sort(plan.planned.begin(), plan.planned.end(),
                     [](const ScanCandidate* a, const ScanCandidate* b) { return a->size > b->size; });
    for (const ScanCandidate* c : plan.planned) plan.plannedBytes = saturatingAdd(plan.plannedBytes, c->size);

    if (!omitted.empty()) {
        std::vector<ScanCandidate> removed;
        for (const ScanCandidate& c : pool.candidates) {
            // Comparing addresses skips later candidates that repeat an id, since find() gives the
            // first one.
            if (!omitted.contains(c.id) || pool.find(c.id) != &c) continue;
            if (c.isSelectable() && c.fileSystemIdentity && !keptPaths.contains(c.path)) removed.push_back(c);
        }
        // ordered() works on the copies in `removed`, so each result is looked up again by id to
        // get a pointer that lives as long as the pool.
        for (const ScanCandidate& c : MakeRoomPolicy::ordered(removed)) plan.removed.push_back(pool.find(c.id));
    }
    // Clearing makes the once-only rule apply to each list by itself.
    listed.clear();
    each(recommendation.avoidedSafeCandidateIDs, all, plan.notNeeded);
    listed.clear();
    each(recommendation.reviewCandidateIDs, [&](const Uuid& id) { return !added.contains(id); }, plan.checkFirst);
    // Moved last, because the calls above still read its id lists.
    plan.recommendation = std::move(recommendation);
    plan.source = std::move(candidates);
    return plan;
}

std::string planSubtitle(const MakeRoomPlan& plan, Date now) {
    if (plan.planned.empty()) return "Nothing is in the plan yet.";
    if (plan.plannedBytes < plan.targetBytes) return "";
    const auto recent = std::count_if(plan.planned.begin(), plan.planned.end(), [&](const ScanCandidate* c) {
        // An item without a modification date counts as recent, so the plan does not claim it was
        // untouched. With one such item among three planned, the text says "1 of them"; with all
        // three recent it says "They".
        return !c->modifiedAt || now.timeIntervalSince(*c->modifiedAt) < kRecentAge;
    });
    if (recent == 0) return "Fewest items to reach your goal, all untouched for a month";
    const std::string who = static_cast<std::size_t>(recent) == plan.planned.size()
                                ? "They"
                                : std::to_string(recent) + " of them";
    return "Fewest items to reach your goal. " + who + " changed recently and may grow back.";
}

// The order of the tests is the order of preference: search deeper first, then add the suggested
// review items, then look through what is unstaged or removed. Only when all of these are used up
// does the page say that everything was found.
std::optional<MakeRoomNextStep> nextStep(const MakeRoomPlan& plan, bool afterMakeRoomSearch) {
    using Kind = MakeRoomNextStep::Kind;
    if (plan.coversGoal()) return std::nullopt;
    if (!afterMakeRoomSearch) return MakeRoomNextStep{Kind::searchDeeper};
    const MakeRoomRecommendation& r = plan.recommendation;
    if (!r.suggestedReviewCandidateIDs.empty())
        return MakeRoomNextStep{Kind::addSuggestions, static_cast<int>(r.suggestedReviewCandidateIDs.size()),
                                r.suggestedReviewCandidateBytes};
    if (!plan.checkFirst.empty() || !plan.removed.empty()) return MakeRoomNextStep{Kind::reviewRest};
    return MakeRoomNextStep{Kind::everythingFound};
}

}  // namespace dravik
