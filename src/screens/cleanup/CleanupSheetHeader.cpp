/*
 * Turns a cleanup plan and its stage into the words, figures and meter segment at the top of the
 * sheet, and works out the headings, dividers and height of the list below.
 * CleanupSheetPlanFacts::of walks the plan's items up front, and the header and heading functions
 * then read its total and group start, so facts must be used with the plan they came from. The
 * stage's kind picks the wording: a move in progress reads the progress report, and the stages
 * after it read the receipt. Nothing is remembered between calls.
 */
#include "screens/cleanup/CleanupSheetHeader.h"

#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "core/TextRules.h"

namespace dravik {
namespace {

using Kind = CleanupSheetStage::Kind;

// Only a count of exactly 1 takes the singular, so zero reads as "items".
std::string items(std::int64_t count) {
    return SharedFormatters::shared().count(count) + (count == 1 ? " item" : " items");
}

// Covers the half-open range from `from` up to but not including `to`, so the two groups can share
// one boundary index without counting an item twice. Needs from <= to <= the number of items, as
// neither is checked here.
std::string groupSummary(const CleanupPlan& plan, std::size_t from, std::size_t to) {
    std::int64_t bytes = 0;
    for (std::size_t i = from; i < to; ++i) bytes = saturatingAdd(bytes, plan.items[i].expectedSize);
    return items(static_cast<std::int64_t>(to - from)) + " \u00B7 " + SharedFormatters::shared().bytes(bytes);
}

// The length test has to come first: for a text shorter than the suffix the unsigned subtraction
// would wrap to a huge position and compare would throw.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

CleanupSheetPlanFacts CleanupSheetPlanFacts::of(const CleanupPlan& plan) {
    CleanupSheetPlanFacts facts;
    for (const CleanupPlanItem& item : plan.items) facts.total = saturatingAdd(facts.total, item.expectedSize);
    // Only the first picked item matters, and the search stops there. If that is item 0 nothing of
    // the person's own comes before it, so pickedStart stays empty and the list gets no headings.
    // A pickedStart that is set is therefore at least 1.
    if (plan.pickedForYou) {
        for (std::size_t i = 0; i < plan.items.size(); ++i) {
            if (plan.pickedForYou->count(plan.items[i].id)) {
                if (i > 0) facts.pickedStart = i;
                break;
            }
        }
    }
    if (plan.origin == CleanupOrigin::uninstall) {
        for (const CleanupPlanItem& item : plan.items) {
            if (endsWith(item.path, ".app")) {
                facts.uninstalledApp = oneLine(item.displayName);
                break;
            }
        }
    }
    // With five items and the first picked one at index 2, the added group is items 0 and 1 and
    // the picked group is items 2 to 4. Whatever follows the boundary counts as picked, without
    // another look at the set.
    if (facts.pickedStart) {
        facts.addedSummary = groupSummary(plan, 0, *facts.pickedStart);
        facts.pickedSummary = groupSummary(plan, *facts.pickedStart, plan.items.size());
    }
    return facts;
}

// The number counts waiting reviews while the names are listed once each, in order of first
// appearance: A, B, A gives "3 more reviews waiting from A and B".
std::optional<std::string> cleanupQueueBadge(const std::vector<std::string>& waiting) {
    if (waiting.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const std::string& raw : waiting) {
        // Flattened before the comparison, so names that read the same on one line count as one.
        std::string name = oneLine(raw);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    std::string who = names.back();
    if (names.size() > 1) {
        std::string first;
        // Stops one short of the end because the last name is joined with "and": three names give
        // "A, B and C".
        for (std::size_t i = 0; i + 1 < names.size(); ++i) first += (i ? ", " : "") + names[i];
        who = first + " and " + names.back();
    }
    const auto count = static_cast<std::int64_t>(waiting.size());
    return SharedFormatters::shared().count(count) + " more review" + (count == 1 ? "" : "s") + " waiting from " + who;
}

CleanupSheetHeader presentCleanupSheetHeader(const CleanupPlan& plan, const CleanupSheetPlanFacts& facts,
                                             const CleanupSheetStage& stage, const CleanupSheetInputs& in) {
    SharedFormatters& f = SharedFormatters::shared();
    CleanupSheetHeader h;
    // A floor review that belongs to another plan is ignored, so it affects neither the note nor
    // the delete-for-good offer.
    if (in.floorReview && in.floorReview->planID == plan.id) h.floor = in.floorReview;
    const std::optional<CleanupSheetAgentValues::Proposal>& proposal = in.agent.proposal;
    // Set for every stage, unlike the note and the switch's title, which are filled in only during
    // review.
    h.offersDeleteForGood = (proposal && proposal->freeSpaceNow) || h.floor.has_value();

    const std::string total = f.bytes(facts.total);
    const auto itemCount = static_cast<std::int64_t>(plan.items.size());
    const CleanupRecord* record = stage.record();
    const CleanupProgressState* progress = stage.progress();
    // Without a progress report the move counts as not begun, and the hero shows zero bytes of the
    // total.
    const std::int64_t moved = progress ? progress->movedBytes : 0;

    switch (stage.kind()) {
    case Kind::review:
        h.hero = total;
        h.caption = facts.uninstalledApp ? *facts.uninstalledApp + " and the data it keeps go to Trash"
                                         : items(itemCount) + " to move to Trash";
        h.meterSegment = CleanupDiskMeter::Segment::selected(facts.total);
        break;
    case Kind::moving:
        h.hero = f.bytes(moved);
        h.caption = "of " + total + " moved to Trash";
        h.meterSegment = CleanupDiskMeter::Segment::moving(moved, facts.total);
        break;
    // This case and those below it read the receipt directly, so a stage of these kinds must carry
    // one.
    case Kind::inTrash:
        h.hero = f.bytes(record->movedBytes);
        h.caption = "in Trash";
        if (!record->failures.empty())
            h.caption += " \u00B7 " + f.count(static_cast<std::int64_t>(record->failures.size())) + " skipped";
        // The skipped count goes in before this tail, giving for example "in Trash · 2 skipped,
        // still using space until it's deleted."
        h.caption += ", still using space until it's deleted.";
        h.meterSegment = CleanupDiskMeter::Segment::inTrash(record->movedBytes);
        break;
    case Kind::emptying:
    case Kind::deleting:
    case Kind::undoing:
        h.hero = f.bytes(record->movedBytes);
        h.caption = stage.kind() == Kind::emptying   ? "Emptying Trash\u2026"
                    : stage.kind() == Kind::deleting ? "Deleting for good\u2026"
                                                     : "Putting items back\u2026";
        h.meterSegment = CleanupDiskMeter::Segment::inTrash(record->movedBytes);
        break;
    case Kind::freed:
        // The hero switches from the size of the cleanup to the space now available on the disk;
        // the bytes moved appear only in the meter.
        h.hero = f.bytes(in.disk.available);
        h.heroColor = TXColor::accentDeep;
        h.caption = "free on " + oneLine(in.disk.name) + " now";
        h.meterSegment = CleanupDiskMeter::Segment::freed(record->movedBytes);
        break;
    case Kind::undone:
        h.hero = "Undone";
        h.caption = record->recoveryFailures.empty()
                        ? "Everything is back where it was."
                        : items(static_cast<std::int64_t>(record->recoveryFailures.size())) + " couldn\u2019t go back.";
        h.meterSegment = CleanupDiskMeter::Segment::none();
        break;
    }

    // Has to follow the switch, since outside review it joins the hero and caption set there.
    // Review is worded as a question instead.
    h.accessibilityHeading = stage.kind() == Kind::review
                                 ? "Move these items to Trash? " + total + ", " + items(itemCount) + "."
                                 : h.hero + " " + h.caption;

    if (stage.kind() == Kind::review) {
        h.queueBadge = cleanupQueueBadge(in.agent.waitingClientNames);
        // A proposal takes precedence over a floor review, so at most one note shows.
        if (proposal) {
            h.note = CleanupSheetHeader::Note::agentProposal;
            h.noteContent = proposal->note;
            if (proposal->freeSpaceNow) h.freeSpaceRequestTitle = oneLine(proposal->clientName) + " asked to free the space now";
        } else if (h.floor) {
            h.note = CleanupSheetHeader::Note::floor;
            h.noteContent = ReviewReasonNote{"gauge.with.dots.needle.33percent",
                                             "Under " + f.bytes(h.floor->floorBytes) + " free",
                                             "Picked to get you back above it."};
            h.freeSpaceRequestTitle = "Free the space now";
        }
    }
    return h;
}

namespace CleanupSheetList {

std::optional<CleanupSheetGroupHeading> headingAt(const CleanupSheetPlanFacts& facts, std::size_t index) {
    if (!facts.pickedStart) return std::nullopt;
    // Index 0 and pickedStart can't be the same item, because the facts never hold a start of 0.
    if (index == 0) return CleanupSheetGroupHeading{"Added by you", facts.addedSummary};
    if (index == *facts.pickedStart) return CleanupSheetGroupHeading{"Picked for you", facts.pickedSummary};
    return std::nullopt;
}

bool dividerAfter(const CleanupPlan& plan, const CleanupSheetPlanFacts& facts, std::size_t index) {
    // The range test also keeps back() from being called on an empty plan.
    if (index >= plan.items.size() || plan.items[index].id == plan.items.back().id) return false;
    // With pickedStart at 2, item 1 gets no divider, because the picked heading already separates
    // it from item 2.
    return !(facts.pickedStart && index + 1 == *facts.pickedStart);
}

double height(std::size_t itemCount, bool hasHeadings, double expandedHeight) {
    // Three items with headings need 186 + 68 + 12 = 266 points. Six items without headings need
    // 372 + 12 = 384, just the maximum, so a seventh or an open crate list no longer makes the
    // list taller.
    const double natural = kRowHeight * static_cast<double>(itemCount) + (hasHeadings ? 2 * kHeadingHeight : 0) +
                           expandedHeight + 2 * kVerticalPadding;
    return std::min(kMaximumHeight, natural);
}

}  // namespace CleanupSheetList
}  // namespace dravik
