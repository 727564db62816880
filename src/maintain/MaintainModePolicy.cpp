/*
 * Decides what a routine check may move by itself, tests that decision against a later scan, and
 * works out when checks and notices fall due. evaluate() splits the matching candidates into an
 * automatic list and a review tally and packs the list into a proposal.
 * matchingAutomaticCandidateIDs() takes that proposal with a newer snapshot and returns what still
 * fits it. noticeEnds() reads the times and the clock reading that evaluate() put in the proposal.
 * The functions keep no state between calls, so the proposal carries everything from one step to
 * the next.
 */
#include "maintain/MaintainModePolicy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "core/Saturating.h"
#include "platform/Calendar.h"

namespace dravik {
namespace {

// Which Maintain categories are chosen, by scan category.
class ChosenCategories {
public:
    explicit ChosenCategories(const MaintainModePreferences& preferences) {
        for (MaintainModeCategory category : preferences.categories)
            m_chosen[static_cast<std::size_t>(scanCategory(category))] = true;
    }
    bool includes(ScanCategory category) const { return m_chosen[static_cast<std::size_t>(category)]; }

private:
    // Indexed by the enum value without a bounds check, so each ScanCategory value must stay below
    // kAllScanCategories.size(). The braces start every category as not chosen.
    std::array<bool, kAllScanCategories.size()> m_chosen{};
};

// Installers are left out: a chosen installer can match, but evaluate() only counts it for review.
bool movesAutomatically(ScanCategory category) {
    return category == ScanCategory::caches || category == ScanCategory::logs;
}

// Only caches, logs and installers have a Maintain category, so only they
// can be chosen.
bool matches(const ScanCandidate& candidate, const ChosenCategories& chosen) {
    return candidate.isSelectable() && chosen.includes(candidate.category);
}

// Zero and negative hours are raised to one: 0 gives 3,600 seconds, 24 gives 86,400.
double noticeSeconds(std::int64_t advanceNoticeHours) {
    // In double seconds: a damaged stored value near the 64-bit limit must
    // not overflow an integer product.
    return static_cast<double>(std::max<std::int64_t>(advanceNoticeHours, 1)) * 3600.0;
}

}  // namespace

namespace MaintainModePolicy {

std::vector<const ScanCandidate*> cappedAutomaticCandidates(std::vector<const ScanCandidate*> candidates,
                                                            std::int64_t maximumBytes) {
    // Holds the sort keys beside the pointer, so the missing date is replaced once and comparisons
    // need not go back to the candidate.
    struct Keyed {
        double modified;
        std::int64_t size;
        const ScanCandidate* candidate;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(candidates.size());
    for (const ScanCandidate* c : candidates)
        keyed.push_back({c->modifiedAt.value_or(Date::distantPast()).timeIntervalSinceReferenceDate(), c->size, c});
    // Stable, so candidates with equal date and size keep the order in which evaluate() collected
    // them, which is snapshot order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.modified != b.modified) return a.modified < b.modified;
        return a.size > b.size;
    });

    std::vector<const ScanCandidate*> taken;
    std::int64_t total = 0;
    for (const Keyed& k : keyed) {
        if (taken.size() == kMaximumAutomaticItems) break;
        // Compares with the room left instead of adding first, so a huge size cannot overflow the
        // sum. With a maximum of 100 and sizes 60, 50, 30 in this order, 60 is taken, 50 exceeds
        // the remaining 40 and is skipped, and 30 still fits, for a total of 90.
        if (k.size > saturatingSubtract(maximumBytes, total)) continue;
        taken.push_back(k.candidate);
        total = saturatingAdd(total, k.size);
    }
    return taken;
}

MaintainEvaluation evaluate(const ScanSnapshot& snapshot, const MaintainModePreferences& preferences, Date now,
                            const std::optional<ContinuousClockReading>& clock) {
    MaintainEvaluation evaluation;
    if (!preferences.enabled) return evaluation;

    const ChosenCategories chosen(preferences);
    const bool automatic = preferences.operation == MaintainModeOperation::automaticAfterNotice;
    std::vector<const ScanCandidate*> matching;
    std::vector<const ScanCandidate*> automaticList;
    for (const ScanCandidate& c : snapshot.candidates) {
        if (!matches(c, chosen)) continue;
        matching.push_back(&c);
        // The identity is required here because the proposal stores it and the later match
        // compares it.
        if (automatic && movesAutomatically(c.category) && c.safety == SafetyLevel::safe &&
            c.recovery == RecoveryMethod::trash && c.fileSystemIdentity)
            automaticList.push_back(&c);
    }
    if (!automaticList.empty())
        automaticList = cappedAutomaticCandidates(std::move(automaticList), bytes(preferences.automaticLimit));

    // Marks taken candidates by their position in the snapshot. The pointer subtraction works
    // because every pointer in both lists points into snapshot.candidates. What the cap left out
    // stays unmarked and is therefore counted for review, like the installers.
    std::vector<bool> taken(snapshot.candidates.size());
    for (const ScanCandidate* c : automaticList) taken[static_cast<std::size_t>(c - snapshot.candidates.data())] = true;
    for (const ScanCandidate* c : matching) {
        if (taken[static_cast<std::size_t>(c - snapshot.candidates.data())]) continue;
        ++evaluation.reviewCandidateCount;
        evaluation.reviewCandidateBytes = saturatingAdd(evaluation.reviewCandidateBytes, c->size);
    }
    // With nothing to move there is no proposal, but the review counts are still returned.
    if (automaticList.empty()) return evaluation;

    MaintainProposal proposal;
    proposal.id = Uuid::random();
    proposal.createdAt = now;
    proposal.scheduledFor = now + noticeSeconds(preferences.advanceNoticeHours);
    proposal.snapshotID = snapshot.id;
    proposal.volumeID = snapshot.volumeID;
    proposal.volumeName = snapshot.volumeName;
    proposal.items.reserve(automaticList.size());
    // Dereferencing the identity relies on the check made when the list was filled.
    for (const ScanCandidate* c : automaticList)
        proposal.items.push_back({c->path, c->category, c->size, c->modifiedAt, *c->fileSystemIdentity});
    proposal.reviewCandidateCount = evaluation.reviewCandidateCount;
    proposal.reviewCandidateBytes = evaluation.reviewCandidateBytes;
    proposal.noticeClock = clock;
    evaluation.proposal = std::move(proposal);
    return evaluation;
}

std::unordered_set<Uuid> matchingAutomaticCandidateIDs(const MaintainProposal& proposal,
                                                       const ScanSnapshot& snapshot,
                                                       const MaintainModePreferences& preferences) {
    std::unordered_set<Uuid> ids;
    if (!preferences.enabled || preferences.operation != MaintainModeOperation::automaticAfterNotice) return ids;
    // A missing volume ID on either side gives an empty result; two missing ones do not count as
    // the same volume.
    if (!proposal.volumeID || !snapshot.volumeID || *proposal.volumeID != *snapshot.volumeID) return ids;

    // The keys are views into the proposal's own paths, so its items must not change while the map
    // is in use.
    std::unordered_map<std::string_view, const MaintainProposalItem*> byPath;
    byPath.reserve(proposal.items.size());
    for (const MaintainProposalItem& item : proposal.items) byPath.emplace(item.path, &item);  // the first one stays

    const ChosenCategories chosen(preferences);
    for (const ScanCandidate& c : snapshot.candidates) {
        const auto found = byPath.find(c.path);
        if (found == byPath.end()) continue;
        const MaintainProposalItem& item = *found->second;
        if (c.category != item.category || c.size != item.expectedSize) continue;
        if (!c.fileSystemIdentity || *c.fileSystemIdentity != item.fileSystemIdentity) continue;
        if (c.safety != SafetyLevel::safe || c.recovery != RecoveryMethod::trash ||
            c.state != CandidateState::available)
            continue;
        // Tested against the current preferences, so a category deselected since the proposal was
        // made drops its items.
        if (!movesAutomatically(c.category) || !chosen.includes(c.category)) continue;
        // A gap of 0.4 seconds in either direction passes, 1.5 does not; a date missing on either
        // side skips the test.
        if (item.expectedModifiedAt && c.modifiedAt && std::abs(*c.modifiedAt - *item.expectedModifiedAt) > 1.0)
            continue;
        ids.insert(c.id);
    }
    return ids;
}

}  // namespace MaintainModePolicy

Date nextDate(MaintainModeCadence cadence, Date after) {
    switch (cadence) {
        case MaintainModeCadence::daily: return Calendar::addingDays(after, 1).value_or(after + 86'400.0);
        case MaintainModeCadence::weekly: return Calendar::addingDays(after, 7).value_or(after + 604'800.0);
        case MaintainModeCadence::monthly: return Calendar::addingMonths(after, 1).value_or(after + 2'592'000.0);
    }
    // Reached only by a value outside the enumerators, which is treated as weekly.
    return after + 604'800.0;
}

// The notice length is not stored: it is the difference between the two dates evaluate() set.
Date noticeEnds(const MaintainProposal& proposal, Date now, const std::optional<ContinuousClockReading>& reading) {
    if (!proposal.noticeClock) return proposal.scheduledFor;
    return waitEnds(proposal.createdAt, proposal.scheduledFor - proposal.createdAt, proposal.noticeClock, now, reading);
}

Date waitEnds(Date start, double length, const std::optional<ContinuousClockReading>& startClock, Date now,
              const std::optional<ContinuousClockReading>& reading) {
    const Date wallEnd = start + length;
    // The last condition also keeps the elapsed time below from being negative.
    if (!startClock || !reading || reading->bootSessionID != startClock->bootSessionID ||
        reading->nanoseconds < startClock->nanoseconds)
        return wallEnd;
    const double elapsed = static_cast<double>(reading->nanoseconds - startClock->nanoseconds) / 1'000'000'000.0;
    // Take a wait of 3,600 seconds, with the wall clock set one hour forward after 600 real
    // seconds. Now is start + 4,200 and 3,000 seconds remain, so this end is start + 7,200, later
    // than the wall end of start + 3,600, and the wait goes on.
    const Date continuousEnd = now + (length - elapsed);
    return continuousEnd >= wallEnd ? continuousEnd : wallEnd;
}

}  // namespace dravik
