// The workspace's presentation: one per refresh, from one derived plan.
#include <algorithm>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "screens/makeroom/MakeRoomWorkspace.h"
#include "storage/DiskRunwayText.h"

namespace dravik {

namespace {

std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// Applies to the meter's bar alone; the rest of the page moves with the spring queued by
// animate().
constexpr MakeRoomSpring kMeterSpring{0.4, 0.85};

// Builds the panels whose button starts a search, so callers differ in wording, tint and
// prominence but share one action.
MakeRoomStatusPanel searchPanel(std::string symbol, std::string title, std::string message, TXColor tint,
                                std::string actionTitle, std::string actionImage, bool prominent) {
    return {std::move(symbol), std::move(title), std::move(message), tint, std::move(actionTitle),
            std::move(actionImage), prominent, MakeRoomAction::searchForRoom};
}

}  // namespace

// Rows are built on request, not during refresh(). The index must be below the group's size, and
// in a group of three, index 2 is marked as the last row. Dates are measured from the refresh's
// own time, so rows built later still agree with the rest of the page.
MakeRoomItemRowPresentation MakeRoomPresentation::row(const MakeRoomRowGroup& group, std::size_t index) const {
    return presentMakeRoomItemRow(*group.items[index], group.isPlanned, rowsEnabled, index + 1 == group.items.size(),
                                  now);
}

const MakeRoomPresentation& MakeRoomWorkspace::refresh() {
    if (!m_stale) return m_presentation;
    // Cleared before any work, so a change reported during this pass marks the page stale again
    // instead of being lost at the end.
    m_stale = false;
    const Date now = m_port->now();
    // Dropped first, so a disconnected volume or outdated results leave no old plan behind for
    // currentPlan() or toggle().
    m_plan.reset();
    if (m_port->selectedVolume().isConnected && hasCurrentResults())
    {
        // Candidates are gathered once per scan and kept until modelChanged() drops them. A goal
        // change or a toggle therefore derives a new plan from the same candidates.
        if (!m_candidates) m_candidates = MakeRoomCandidates::of(m_port->snapshot());
        m_plan = std::make_shared<const MakeRoomPlan>(deriveMakeRoomPlan(
            m_candidates, m_draft, m_port->makeRoomRecommendation(), m_port->keptCandidatePaths()));
    }
    // Runs on every derivation, also with a null plan, so the remembered coverage follows the page
    // even while nothing is spoken.
    announceCoverage(m_plan.get());

    // Copied now because m_presentation is overwritten at the end, and the meter's animation
    // depends on comparing old segments with new ones.
    const std::vector<MakeRoomMeterSegment> previousSegments =
        m_presentation.goalCard && m_presentation.goalCard->progress ? m_presentation.goalCard->progress->meter.segments
                                                                     : std::vector<MakeRoomMeterSegment>{};
    MakeRoomPresentation p;
    p.now = now;
    // The sections hold spans into the plan's vectors, so the presentation shares ownership of the
    // plan to keep them valid.
    p.plan = m_plan;
    const MakeRoomPlan* plan = m_plan.get();
    p.stage = stage(plan);
    p.rowsEnabled = m_port->cleanupActivity() == CleanupActivity::idle;
    p.showsScanLimitations = m_showsScanLimitations;
    const bool aggressive = m_port->currentSnapshotIncludesAggressiveMakeRoomSearch();
    const bool pending = hasPendingTargetUpdate();
    // Everything below that dereferences the plan is guarded by this flag or by the null passed on
    // to goalCard().
    const bool ready = p.stage == MakeRoomStage::planReady && plan;

    // An uncovered goal after an ordinary search, with no edit pending, gets no header button;
    // there the goal card's next step can offer a deeper search instead.
    if (ready && (plan->coversGoal() || aggressive || pending))
        p.header.searchAgain = MakeRoomButton{"Search again", "arrow.clockwise",
                                              "Run a new read-only search and rebuild the plan", !busy(),
                                              MakeRoomAction::searchForRoom};

    // A disconnected volume shows the reconnect prompt without a goal card, which also means no
    // meter, so the meter's memory is reset further down.
    if (p.stage == MakeRoomStage::disconnected) {
        p.reconnect = MakeRoomReconnect{};
        p.reconnect->title = "Reconnect " + m_port->selectedVolume().name;
    } else {
        if (p.stage == MakeRoomStage::planReady) {
            const ScanStatus status = m_port->snapshot().status;
            const bool idle = m_port->cleanupActivity() == CleanupActivity::idle;
            // A partial scan keeps the notice's default wording and can open the list of
            // limitations. A cancelled one replaces the wording and sets no review action.
            if (status == ScanStatus::partial) {
                MakeRoomIncompleteNotice notice;
                notice.review = MakeRoomAction::showScanLimitations;
                notice.enabled = idle;
                p.incompleteNotice = notice;
            } else if (status == ScanStatus::cancelled) {
                MakeRoomIncompleteNotice notice;
                notice.kind = MakeRoomIncompleteNotice::Kind::stoppedEarly;
                notice.symbol = "pause.circle";
                notice.title = "Search stopped early";
                notice.enabled = idle;
                p.incompleteNotice = notice;
            }
        }
        // The plan is passed only when ready, so the card cannot draw progress from an empty one.
        p.goalCard = goalCard(p.stage, ready ? plan : nullptr, aggressive, now);
        if (ready) p.sections = sections(*plan, now);
        if (p.stage == MakeRoomStage::neverSearched) p.howItWorks = MakeRoomHowItWorks{};
        if (p.stage == MakeRoomStage::searching)
            p.searchCard = presentSearchCard(m_port->selectedVolume().name, m_port->scanProgress(),
                                             m_draft.shouldBuildDraftAfterAggressiveSearch().value());
    }

    if (ready) {
        MakeRoomSummaryBar bar;
        const auto count = static_cast<std::int64_t>(plan->planned.size());
        // One item reads "1 item" and three read "3 items", each followed by the planned size; an
        // empty plan gets a sentence instead of a zero.
        bar.title = count > 0 ? std::to_string(count) + (count == 1 ? " item" : " items") + " · " +
                                    bytes(plan->plannedBytes) + " planned"
                              : "Nothing in your plan yet";
        bar.titleKey = plan->plannedBytes;
        bar.detail = summaryDetail(*plan);
        // The enabling conditions mirror the checks in reviewPlan(), which repeats them when the
        // command runs. A change to one needs the same change in the other.
        bar.review = MakeRoomButton{"Review plan", "arrow.right",
                                    "See every item before anything goes to Trash (Ctrl+Return)",
                                    count > 0 && m_port->cleanupActivity() == CleanupActivity::idle &&
                                        m_port->selectedVolume().isWritable && !pending,
                                    MakeRoomAction::reviewPlan};
        p.summaryBar = bar;
    }

    // What the widgets animate.
    const bool still = reduceMotion();
    // Taken out as it is read, so one command animates one refresh. A spring queued before reduced
    // motion was switched on is discarded by the next step.
    p.change = std::exchange(m_pendingChange, std::nullopt);
    if (still) p.change.reset();
    // Points into p, so all use of it has to come before p is moved into m_presentation.
    const MakeRoomProgressBlock* progress =
        p.goalCard && p.goalCard->progress ? &*p.goalCard->progress : nullptr;
    if (progress) {
        // m_meterWasCovered holds a value only if the previous derivation showed a meter, so a
        // meter that has just appeared is drawn in place instead of growing from nothing.
        if (!still && m_meterWasCovered && progress->meter.segments != previousSegments) p.meterChange = kMeterSpring;
        // Needs the coverage of the previous refresh, so it has to run before the next line
        // overwrites it.
        p.startsGlint = MakeRoomGoalMeter::glintStarts(m_meterWasCovered, progress->meter.covered, still);
        m_meterWasCovered = progress->meter.covered;
    } else {
        // Forgetting the old state makes the next meter count as new, for example after a search
        // has replaced the card's progress.
        m_meterWasCovered.reset();
    }
    // Callers get a reference to this member, so its contents change with the next refresh that
    // derives; whoever needs the old values has to copy them.
    m_presentation = std::move(p);
    return m_presentation;
}

MakeRoomGoalCard MakeRoomWorkspace::goalCard(MakeRoomStage stage, const MakeRoomPlan* plan, bool aggressive,
                                             Date now) const {
    MakeRoomGoalCard card;
    const std::int64_t goal = m_draft.targetGigabytes().value();
    const std::string& input = m_draft.targetGigabyteInput().value();
    const bool pending = hasPendingTargetUpdate();
    // The same normalization that applyTypedGoal() uses, so the amount named in the button's help
    // and the pending line is the one that will be set.
    const std::int64_t typed = MakeRoomPolicy::normalizedTargetGigabytes(input, goal);
    card.freeLine = "On top of the " + bytes(freeBytes()) + " already free";
    card.controlsEnabled = stage != MakeRoomStage::searching && m_port->cleanupActivity() == CleanupActivity::idle;
    card.picker = MakeRoomPickerInputs{goal, input, m_targetFieldIsFocused, card.controlsEnabled};
    // The button and the runway label exclude each other: the runway is worked out from the goal
    // in force and would not match the number being typed. With an empty field the button shows
    // but stays disabled, as there is no amount to set.
    if (pending)
        card.setGoal = MakeRoomButton{"Set goal", "return",
                                      "Plan for " + std::to_string(typed) + " GB. Press Return to do the same.",
                                      card.controlsEnabled && !input.empty(), MakeRoomAction::applyTypedGoal};
    else
        card.runway = goalRunway();

    const bool idle = m_port->cleanupActivity() == CleanupActivity::idle;
    switch (stage) {
        case MakeRoomStage::neverSearched:
            card.firstSearch = MakeRoomFirstSearch{
                MakeRoomButton{"Find room", "magnifyingglass", "", idle, MakeRoomAction::searchForRoom}};
            break;
        case MakeRoomStage::searchUnfinished:
            card.panel = searchPanel("exclamationmark.magnifyingglass", "The last search didn’t finish",
                                     "No files were changed. Search again to build your plan.", TXColor::review,
                                     "Search again", "magnifyingglass", true);
            break;
        case MakeRoomStage::needsRefresh: card.panel = refreshPanel(now); break;
        case MakeRoomStage::nothingFound:
            // After a deeper search has already found nothing, searching again is not offered; the
            // scan settings are the remaining way to widen the results. After an ordinary search
            // the panel offers the deeper one.
            if (aggressive)
                card.panel = MakeRoomStatusPanel{
                    "magnifyingglass",
                    "No room found with your current settings",
                    "Nothing eligible turned up. Scan exclusions may be keeping some places out of the search.",
                    TXColor::review,
                    "Review scan settings",
                    std::nullopt,
                    false,
                    MakeRoomAction::openScanningSettings};
            else
                card.panel = searchPanel("sparkle.magnifyingglass", "Nothing to plan from the last scan",
                                         "A read-only look at smaller caches, newer logs and downloads.",
                                         TXColor::accent, "Search deeper", "magnifyingglass", true);
            break;
        case MakeRoomStage::planReady: {
            if (!plan) break;
            MakeRoomProgressBlock block;
            block.meter = MakeRoomGoalMeter::present(plan->meterSegments(), plan->plannedBytes, plan->targetBytes,
                                                     pending);
            const std::optional<MakeRoomNextStep> step = nextStep(*plan);
            // One message at a time. A pending goal wins because advice about the old goal would
            // mislead, then the covered line, then the suggested step. A covered goal with no
            // spare safe items leaves all three empty.
            if (pending) {
                block.pendingLine = input.empty() ? "Type an amount from 1 to 250 GB, then press Return. Esc keeps " +
                                                        std::to_string(goal) + " GB."
                                                  : "Press Return or Set goal to plan for " + std::to_string(typed) +
                                                        " GB. Until then, the plan still aims for " +
                                                        std::to_string(goal) + " GB.";
            } else if (!step) {
                const auto more = static_cast<std::int64_t>(plan->notNeeded.size());
                // Counts safe items the goal did not need: 1 gives "1 more safe item" and 3 gives
                // "3 more safe items".
                if (more > 0)
                    block.coveredLine = "Goal covered. " + std::to_string(more) + " more safe item" +
                                        (more == 1 ? "" : "s") + " below if you want more.";
            } else {
                block.nextStep = nextStepPanel(*step, *plan);
            }
            card.progress = std::move(block);
            break;
        }
        // Listed without a default label, so a compiler that checks enum switches can point out a
        // newly added stage. Searching has its own card, and a disconnected page does not build
        // this one.
        case MakeRoomStage::disconnected:
        case MakeRoomStage::searching: break;
    }
    return card;
}

std::optional<MakeRoomRunwayLabel> MakeRoomWorkspace::goalRunway() const {
    if (hasPendingTargetUpdate()) return std::nullopt;
    const DiskRunway runway = m_port->diskRunway();
    const std::optional<std::int64_t> days =
        runway.daysBought(makeRoomTargetBytes(m_draft.targetGigabytes().value()));
    // Both values are needed, the days for the label and the pace for its help text; without
    // either one no label is shown.
    if (!days || !runway.paceBytesPerDay) return std::nullopt;
    MakeRoomRunwayLabel label;
    const std::string extra = DiskRunwayText::extraRoomLabel(*days);
    const std::string compact = DiskRunwayText::compactDurationLabel(*days);
    // The same gain in three lengths, from longest to shortest, so a narrower layout has a shorter
    // form to pick.
    label.forms = {extra, "+" + compact + " of room", "+" + compact};
    label.help = goalRunwayHelp(runway, *days, *runway.paceBytesPerDay);
    label.accessibilityLabel = "This goal adds " + extra + " at your usual pace";
    return label;
}

MakeRoomStatusPanel MakeRoomWorkspace::refreshPanel(Date now) const {
    // A Make Room cleanup newer than the scan explains why the results are outdated, so it
    // replaces the general notice. Its button is not prominent, since the user has just made room
    // and another search is optional.
    if (const std::optional<CleanupRecord> recent = recentMakeRoomCleanup())
        return searchPanel("checkmark.circle", "You made room",
                           bytes(recent->movedBytes) + " went to Trash " + relativeTessikDate(recent->completedAt, now) +
                               ". The space frees up when you empty Trash. Search again to plan more.",
                           TXColor::accent, "Search again", "magnifyingglass", false);
    return searchPanel("clock.arrow.circlepath",
                       "Your last search was " + relativeTessikDate(m_port->snapshot().completedAt, now),
                       "Files may have changed since then. A fresh search keeps the plan accurate.", TXColor::review,
                       "Refresh search", "arrow.clockwise", true);
}

MakeRoomStatusPanel MakeRoomWorkspace::nextStepPanel(const MakeRoomNextStep& step, const MakeRoomPlan& plan) const {
    using Kind = MakeRoomNextStep::Kind;
    // Each kind maps to one panel; the first two carry a button and the last two are advice only,
    // with neither title nor action, so showsButton() is false for them.
    switch (step.kind) {
        case Kind::addSuggestions:
            return MakeRoomStatusPanel{"wand.and.stars",
                                       std::to_string(step.count) + " more suggestion" + (step.count == 1 ? "" : "s") +
                                           " could add " + bytes(step.bytes),
                                       "Old installers and app leftovers, marked Review first.",
                                       TXColor::accent,
                                       "Add suggestions",
                                       "plus",
                                       false,
                                       MakeRoomAction::addNextSuggestions};
        case Kind::searchDeeper:
            // Names the part of the goal still open: a target of 50 GB with 30 GB planned leaves
            // 20 GB. The difference is held at zero or above, so a negative size is not shown.
            return searchPanel(
                "sparkle.magnifyingglass",
                "Find the other " +
                    bytes(std::max<std::int64_t>(0, saturatingSubtract(plan.targetBytes, plan.plannedBytes))),
                "A read-only look at smaller caches, newer logs and downloads.", TXColor::accent, "Search deeper",
                "magnifyingglass", false);
        case Kind::reviewRest:
            return MakeRoomStatusPanel{"hand.raised", "The rest is your call",
                                       "The rest needs your judgment. Add what you recognize below.",
                                       TXColor::secondary, std::nullopt, std::nullopt, false, std::nullopt};
        case Kind::everythingFound:
            return MakeRoomStatusPanel{"checkmark.seal", "That’s everything Dravik found",
                                       "You can review this smaller plan now, or choose a lower goal.",
                                       TXColor::secondary, std::nullopt, std::nullopt, false, std::nullopt};
    }
    // Reached only if the kind holds a value outside the listed ones; the empty panel has no
    // button.
    return {};
}

// The groups refer to the plan's vectors instead of copying them, so the plan must outlive the
// result. refresh() ensures this by storing both in one presentation.
std::vector<MakeRoomSection> MakeRoomWorkspace::sections(const MakeRoomPlan& plan, Date now) const {
    std::vector<MakeRoomSection> out;
    MakeRoomSection yours;
    yours.title = "Your plan";
    yours.subtitle = dravik::planSubtitle(plan, now);
    // Reset is offered when there is an omitted or an added safe item to undo; staged review
    // suggestions alone do not bring it up.
    if (hasManualChoices())
        yours.reset = MakeRoomButton{"Reset plan", std::nullopt,
                                     "Undo your changes to this plan. Items you chose to keep stay out.", true,
                                     MakeRoomAction::resetPlan};
    if (plan.planned.empty())
        yours.emptyText = "Check items below to add them.";
    else
        yours.groups.push_back({std::nullopt, std::span<const ScanCandidate* const>(plan.planned), true});
    // The plan's own section is added even when empty, and comes first. The second section appears
    // only if it would have at least one item to list.
    out.push_back(std::move(yours));
    if (!plan.removed.empty() || !plan.notNeeded.empty() || !plan.checkFirst.empty())
        out.push_back(moreSection(plan));
    return out;
}

MakeRoomSection MakeRoomWorkspace::moreSection(const MakeRoomPlan& plan) const {
    MakeRoomSection more;
    more.title = "More you could add";
    // At or above the target the section is marked as optional; below it the subtitle stays unset.
    if (plan.plannedBytes >= plan.targetBytes) more.subtitle = "Not needed for your goal";
    // Negative limits become 0 before the cast, because a negative int converted to size_t would
    // turn into a huge limit.
    const std::size_t limit = static_cast<std::size_t>(std::max(0, m_draft.visibleReviewLimit().value()));
    const std::size_t notNeeded = std::min(limit, plan.notNeeded.size());
    // The two lists share one limit, and safe items use it up first. With a limit of 10, 7 safe
    // items and 8 to check, this shows 7 and 3 and hides 15 - 7 - 3 = 5. The subtraction cannot
    // wrap, since the safe rows shown never exceed the limit. Items removed by the user are
    // outside the limit and all stay visible.
    const std::size_t checkFirst = std::min(limit - notNeeded, plan.checkFirst.size());
    const std::size_t hidden = plan.notNeeded.size() + plan.checkFirst.size() - notNeeded - checkFirst;
    // Counts the kinds of items present, not the rows, because headings are needed only to tell
    // two or more kinds apart.
    const int counted = int(!plan.removed.empty()) + int(!plan.notNeeded.empty()) + int(!plan.checkFirst.empty());
    auto heading = [&](const char* title, std::size_t count) -> std::optional<std::string> {
        if (counted < 2) return std::nullopt;
        // The number is the size of the whole list, so in the example above the heading says 8
        // over the 3 rows shown.
        return std::string(title) + " · " + std::to_string(count);
    };
    if (!plan.removed.empty())
        more.groups.push_back({heading("Removed by you", plan.removed.size()),
                               std::span<const ScanCandidate* const>(plan.removed), false});
    // When the limit leaves a list no rows, its group is left out, so no heading stands over an
    // empty group.
    if (notNeeded > 0)
        more.groups.push_back({heading("Also safe to remove", plan.notNeeded.size()),
                               std::span<const ScanCandidate* const>(plan.notNeeded).first(notNeeded), false});
    if (checkFirst > 0)
        more.groups.push_back({heading("Review first", plan.checkFirst.size()),
                               std::span<const ScanCandidate* const>(plan.checkFirst).first(checkFirst), false});
    // With 25 hidden the label reads "Show 10 more of 25", and with 4 it reads "Show 4 more of 4".
    // The command raises the shared limit, so the new rows may come from both lists.
    if (hidden > 0)
        more.showMore = MakeRoomButton{"Show " + std::to_string(std::min<std::size_t>(hidden, 10)) + " more of " +
                                           std::to_string(hidden),
                                       std::nullopt, "", true, MakeRoomAction::showMore};
    // Depends on the full list, so the note shows even while the limit still hides all of these
    // items.
    if (!plan.checkFirst.empty()) more.note = "Personal files are never added for you";
    return more;
}

}  // namespace dravik
