/*
 * Carries out the commands of the Make Room page and reacts to changes of the model behind the
 * port and of the draft it lends out. Commands write to the port or the draft, and the observers
 * registered in the constructor turn the resulting changes into a stale mark. The next refresh()
 * then derives the plan, which the commands that need it read through currentPlan(). Goal and
 * snapshot changes pass through the draft first, and its answer decides whether new suggestions
 * are staged. Goal changes and new searches are refused while a scan or a cleanup runs.
 */
#include "screens/makeroom/MakeRoomWorkspace.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/Saturating.h"
#include "core/SharedFormatters.h"
#include "screens/makeroom/MakeRoomGoalPicker.h"
#include "storage/DiskRunwayText.h"

namespace dravik {

namespace {

// Decimal gigabytes, so a request of 50'000'000'000 bytes is a goal of exactly 50.
constexpr std::int64_t kGigabyte = 1'000'000'000;
constexpr std::int64_t kLargestGoal = 250;
// The button label in moreSection() promises up to 10 more rows with its own literal, so the two
// numbers have to change together.
constexpr int kShowMoreStep = 10;
// The page's spring: goal changes, toggles, reset, show more, suggestions.
constexpr MakeRoomSpring kPageSpring{0.35, 0.85};

std::string bytes(std::int64_t count) { return SharedFormatters::shared().bytes(count); }

// A strict decimal reading: an optional sign and digits, nothing else.
std::optional<std::int64_t> strictInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    // One sign at most is removed, so "+5" and "-5" pass while "+-5" fails the digit check below.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    // std::from_chars accepts a minus sign but no plus sign, so a leading plus is skipped here. A
    // number too large for 64 bits comes back as an error and reads as no value.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Bytes another page asks for, as a whole goal: rounded up, within 1...250.
std::int64_t requestedGigabytes(std::int64_t requested) {
    // Zero and negative requests become the smallest goal instead of a goal of nothing.
    if (requested <= 0) return 1;
    // Any remainder adds a whole gigabyte: 1'500'000'000 bytes gives 1 + 1 = 2, and 2'000'000'000
    // gives 2. Adding after the division cannot overflow, unlike rounding the byte count up first.
    const std::int64_t whole = requested / kGigabyte + (requested % kGigabyte != 0 ? 1 : 0);
    return std::min(whole, kLargestGoal);
}

}  // namespace

// The draft reference is taken from m_port because the port argument has already been moved from,
// which relies on m_port being declared before m_draft.
MakeRoomWorkspace::MakeRoomWorkspace(std::shared_ptr<MakeRoomPort> port,
                                     std::shared_ptr<AccessibilityAnnouncing> announcer,
                                     std::shared_ptr<AccessibilitySettings> accessibility)
    : m_port(std::move(port)),
      m_announcer(std::move(announcer)),
      m_accessibility(std::move(accessibility)),
      m_draft(m_port->makeRoomDraft()) {
    // The current id and scanning state are recorded before observing, so the first notification
    // is compared with real values. The current snapshot itself is taken in by appear().
    m_lastSnapshotID = m_port->snapshot().id;
    m_wasScanning = m_port->isScanning();
    m_observations = m_port->observe([this](MakeRoomModelChange change) { modelChanged(change); });
    // The generic parameter lets one handler serve draft fields of different value types; the new
    // value is ignored because refresh() reads the draft again.
    auto stale = [this](const auto&) { markChanged(); };
    m_observations.push_back(m_draft.targetGigabytes().observe(stale));
    m_observations.push_back(m_draft.targetGigabyteInput().observe(stale));
    m_observations.push_back(m_draft.addedReviewCandidateIDs().observe(stale));
    m_observations.push_back(m_draft.includedSafeCandidateIDs().observe(stale));
    m_observations.push_back(m_draft.omittedCandidateIDs().observe(stale));
    m_observations.push_back(m_draft.lastSuggestedReviewCount().observe(stale));
    m_observations.push_back(m_draft.shouldBuildDraftAfterAggressiveSearch().observe(stale));
    m_observations.push_back(m_draft.visibleReviewLimit().observe(stale));
}

// --- Reactions ----------------------------------------------------------------------------

void MakeRoomWorkspace::appear() {
    // The snapshot goes first, so a goal requested by another page is applied to a draft that has
    // already taken it in.
    consumeCurrentSnapshot();
    applyRequestedTarget();
}

void MakeRoomWorkspace::modelChanged(MakeRoomModelChange change) {
    markChanged();
    switch (change) {
        case MakeRoomModelChange::snapshot: {
            m_candidates.reset();  // a scan may change under the same id
            const Uuid id = m_port->snapshot().id;
            // With an unchanged id the page is still stale and its candidates are dropped, but the
            // draft does not take in the same snapshot twice.
            if (m_lastSnapshotID == id) return;
            m_lastSnapshotID = id;
            consumeCurrentSnapshot();
            return;
        }
        case MakeRoomModelChange::scanning: {
            const bool scanning = m_port->isScanning();
            // Only the step from scanning to not scanning counts. A snapshot that arrived during
            // the scan had its id recorded but was turned away by consumeCurrentSnapshot(), so the
            // end of the scan is where it gets consumed.
            const bool ended = m_wasScanning && !scanning;
            m_wasScanning = scanning;
            if (ended) consumeCurrentSnapshot();
            return;
        }
        case MakeRoomModelChange::requestedTarget:
            // Clearing a request can be reported as a change too; with no value left there is
            // nothing to apply.
            if (m_port->requestedMakeRoomTargetBytes()) applyRequestedTarget();
            return;
        case MakeRoomModelChange::other: return;
    }
}

void MakeRoomWorkspace::markChanged() {
    // The flag is set before the handler runs, so a handler that calls refresh() at once gets a
    // new presentation. Further changes before that refresh stay silent, which folds a burst of
    // draft edits into one call.
    const bool wasStale = std::exchange(m_stale, true);
    if (!wasStale && m_changed) m_changed();
}

bool MakeRoomWorkspace::setTargetFieldFocused(bool focused) {
    // A repeated report of the same state returns false even when focused, so the widget does not
    // select the text again under the user's cursor.
    if (focused == m_targetFieldIsFocused) return false;
    m_targetFieldIsFocused = focused;
    markChanged();
    return focused;
}

void MakeRoomWorkspace::announceCoverage(const MakeRoomPlan* plan) {
    const bool covered = plan && plan->coversGoal();
    // The flag is replaced even when nothing is spoken. The first call has no previous value and
    // stays silent, and a missing plan counts as not covered. Speech therefore follows a crossing
    // of the goal: dropping from 12 GB to 7 GB planned for a goal of 10 GB announces the remaining
    // 3 GB.
    const std::optional<bool> previous = std::exchange(m_lastCovered, covered);
    if (!previous || *previous == covered || !plan || !m_announcer) return;
    const std::string message =
        covered ? "Goal covered. " + bytes(plan->plannedBytes) + " planned."
                : bytes(std::max<std::int64_t>(0, saturatingSubtract(plan->targetBytes, plan->plannedBytes))) +
                      " to go.";
    m_announcer->announce(message, AnnouncementPriority::medium);
}

// --- Derived values -------------------------------------------------------------------------

bool MakeRoomWorkspace::busy() const {
    return m_port->isScanning() || m_port->cleanupActivity() != CleanupActivity::idle;
}

bool MakeRoomWorkspace::reduceMotion() const { return m_accessibility && m_accessibility->current().reduceMotion; }

// Queues the spring that the next deriving refresh() takes. Commands call this before they touch
// the draft, because a draft change may run the change handler, and a handler that refreshes at
// once would otherwise miss the spring.
void MakeRoomWorkspace::animate() {
    if (!reduceMotion()) m_pendingChange = kPageSpring;
}

bool MakeRoomWorkspace::hasCurrentResults() const {
    return m_port->hasUsableResults() && !m_port->cleanupResultsNeedRefresh() && !m_port->isScanning();
}

// The shared pointer keeps the plan alive for the caller even if a later refresh replaces it. It
// is null when the volume is disconnected or there are no current results.
std::shared_ptr<const MakeRoomPlan> MakeRoomWorkspace::currentPlan() {
    refresh();
    return m_plan;
}

MakeRoomStage MakeRoomWorkspace::stage(const MakeRoomPlan* plan) const {
    // The first match wins, so the order matters: a running first scan shows as searching although
    // its status may still be neverScanned, and unusable results are reported before outdated
    // ones. The plan is looked at last, once the results are known to be current.
    if (!m_port->selectedVolume().isConnected) return MakeRoomStage::disconnected;
    if (m_port->isScanning()) return MakeRoomStage::searching;
    if (m_port->snapshot().status == ScanStatus::neverScanned) return MakeRoomStage::neverSearched;
    if (!m_port->hasUsableResults()) return MakeRoomStage::searchUnfinished;
    if (m_port->cleanupResultsNeedRefresh()) return MakeRoomStage::needsRefresh;
    if (!plan || plan->isEmpty()) return MakeRoomStage::nothingFound;
    return MakeRoomStage::planReady;
}

bool MakeRoomWorkspace::hasManualChoices() const {
    return !m_draft.omittedCandidateIDs().value().empty() || !m_draft.includedSafeCandidateIDs().value().empty();
}

bool MakeRoomWorkspace::hasPendingTargetUpdate() const {
    // Compares text, not numbers: with a goal of 50, both an empty field and "050" count as
    // pending.
    return m_draft.targetGigabyteInput().value() != std::to_string(m_draft.targetGigabytes().value());
}

std::int64_t MakeRoomWorkspace::freeBytes() const {
    const std::int64_t available = m_port->selectedVolume().available;
    // Falls back to the figure stored with the scan when the volume reports no positive amount.
    return available > 0 ? available : m_port->snapshot().storage.available;
}

std::string MakeRoomWorkspace::summaryDetail(const MakeRoomPlan& plan) const {
    // The read-only notice comes first because no change to the goal or the choices would make the
    // plan usable on such a disk.
    if (!m_port->selectedVolume().isWritable) return "This disk is read-only, so nothing here can go to Trash.";
    if (hasPendingTargetUpdate()) return "Set your new goal first so the plan matches it.";
    if (!plan.planned.empty()) return "Space frees up when you empty Trash";
    return "Check items above to build a plan.";
}

std::string MakeRoomWorkspace::planSubtitle(const MakeRoomPlan& plan) const {
    return dravik::planSubtitle(plan, m_port->now());
}

std::optional<MakeRoomNextStep> MakeRoomWorkspace::nextStep(const MakeRoomPlan& plan) const {
    return dravik::nextStep(plan, m_port->currentSnapshotIncludesAggressiveMakeRoomSearch());
}

std::optional<CleanupRecord> MakeRoomWorkspace::recentMakeRoomCleanup() const {
    const std::vector<CleanupRecord> history = m_port->selectedVolumeHistory();
    if (history.empty()) return std::nullopt;
    // Relies on the history being ordered newest first. Only that entry is considered, so a Make
    // Room cleanup followed by another kind of cleanup yields none, as does one that was restored
    // or that finished no later than the current scan.
    const CleanupRecord& newest = history.front();
    if (newest.origin != CleanupOrigin::makeRoom || newest.movedBytes <= 0 || newest.restoredAt ||
        !(newest.completedAt > m_port->snapshot().completedAt))
        return std::nullopt;
    return newest;
}

std::string MakeRoomWorkspace::goalRunwayHelp(const DiskRunway& runway, std::int64_t days, std::int64_t pace) const {
    std::string help = "This disk fills about " + bytes(pace) + " a day" + " when left alone.";
    // The second sentence needs a known number of days left: 40 days of room and 12 gained read as
    // 40 stretched to 52. The sum saturates instead of overflowing.
    if (const auto* filling = std::get_if<DiskRunway::FillingUp>(&runway.state)) {
        help += " Freeing " + bytes(makeRoomTargetBytes(m_draft.targetGigabytes().value())) + " stretches its " +
                DiskRunwayText::durationLabel(filling->days) + " of room to " +
                DiskRunwayText::durationLabel(saturatingAdd(filling->days, days)) + ".";
    }
    return help;
}

// --- Commands ---------------------------------------------------------------------------------

void MakeRoomWorkspace::perform(MakeRoomAction action) {
    switch (action) {
        case MakeRoomAction::searchForRoom: searchForRoom(); return;
        case MakeRoomAction::stopSearch: m_port->stopScan(); return;
        case MakeRoomAction::applyTypedGoal: applyTypedGoal(); return;
        case MakeRoomAction::revertTypedGoal: revertTypedGoal(); return;
        case MakeRoomAction::resetPlan:
            animate();
            m_draft.resetChoices();
            return;
        case MakeRoomAction::showMore:
            animate();
            // The limit may grow past the number of items; moreSection() cuts it to what the lists
            // hold.
            m_draft.setVisibleReviewLimit(m_draft.visibleReviewLimit().value() + kShowMoreStep);
            return;
        case MakeRoomAction::addNextSuggestions: addNextSuggestions(); return;
        case MakeRoomAction::openScanningSettings: m_port->openScanningSettings(); return;
        case MakeRoomAction::showScanLimitations:
            // This flag belongs to the page and not to the observed draft, so the change has to be
            // marked by hand.
            m_showsScanLimitations = true;
            markChanged();
            return;
        case MakeRoomAction::closeScanLimitations:
            m_showsScanLimitations = false;
            markChanged();
            return;
        case MakeRoomAction::reviewPlan: reviewPlan(); return;
    }
}

void MakeRoomWorkspace::reviewPlan() {
    const std::shared_ptr<const MakeRoomPlan> plan = currentPlan();
    // Repeats the conditions that enable the Review plan button, against a freshly derived plan,
    // since the state may have moved on after the button was drawn. A pending goal blocks the
    // review because the plan still aims for the old one.
    if (!plan || plan->planned.empty() || m_port->cleanupActivity() != CleanupActivity::idle ||
        !m_port->selectedVolume().isWritable || hasPendingTargetUpdate())
        return;
    std::set<Uuid> ids;
    for (const ScanCandidate* c : plan->planned) ids.insert(c->id);
    m_port->prepareMakeRoomPlan(ids, plan->targetBytes);
}

const ScanCandidate* MakeRoomWorkspace::plannedOrListed(const Uuid& id) const {
    // The returned pointer is valid only while the current plan and its candidates are held.
    if (!m_plan) return nullptr;
    for (const auto* list : {&m_plan->planned, &m_plan->removed, &m_plan->notNeeded, &m_plan->checkFirst})
        for (const ScanCandidate* c : *list)
            if (c->id == id) return c;
    return nullptr;
}

void MakeRoomWorkspace::toggle(const Uuid& candidateID) {
    if (m_stale) refresh();
    // Passes a copy, because toggling changes the model and a refresh during that call could
    // replace the plan the pointer came from. An id that is in none of the lists is ignored.
    if (const ScanCandidate* candidate = plannedOrListed(candidateID)) toggle(ScanCandidate(*candidate));
}

void MakeRoomWorkspace::toggle(const ScanCandidate& candidate) {
    // The toggled row may move to another group, so the old hover is dropped before the change.
    m_hover.clear();
    animate();
    m_port->toggleMakeRoomCandidate(candidate);
}

void MakeRoomWorkspace::inspect(const Uuid& candidateID) { m_port->inspect(candidateID); }

void MakeRoomWorkspace::stageSuggestedReviewCandidates() {
    if (!m_port->hasUsableResults() || m_port->cleanupResultsNeedRefresh() || m_port->isScanning()) return;
    const std::vector<Uuid> suggested = m_port->makeRoomRecommendation().suggestedReviewCandidateIDs;
    // Duplicates collapse here, so the staged list and the stored count agree: ids a, b, a give
    // two entries and a count of 2.
    const std::set<Uuid> unique(suggested.begin(), suggested.end());
    m_draft.stageReviewCandidateIDs(std::vector<Uuid>(unique.begin(), unique.end()));
    m_draft.setLastSuggestedReviewCount(static_cast<int>(unique.size()));
}

void MakeRoomWorkspace::addNextSuggestions() {
    animate();
    stageSuggestedReviewCandidates();
}

void MakeRoomWorkspace::searchForRoom() {
    if (!m_port->selectedVolume().isConnected || busy()) return;
    // The typed goal has to be applied before the scan begins, because setGoal() refuses to act
    // while busy.
    if (hasPendingTargetUpdate()) applyTypedGoal();
    // Raised before the scan starts, since the search card reads it to choose its wording and the
    // finished snapshot is consumed with the draft in this state.
    m_draft.setShouldBuildDraftAfterAggressiveSearch(true);
    m_draft.setLastSuggestedReviewCount(std::nullopt);
    if (m_port->validateSelectedVolumeForRead()) m_port->beginMakeRoomScan();
    // If validation failed or the scan did not start, the flag is lowered again so it cannot carry
    // over to some later scan.
    if (!m_port->isScanning()) m_draft.setShouldBuildDraftAfterAggressiveSearch(false);
}

void MakeRoomWorkspace::setGoal(std::int64_t gigabytes) {
    if (busy()) return;
    animate();
    // Suggestions depend on the goal, so they are staged again when the draft reports that the
    // target calls for it.
    if (m_draft.applyTarget(gigabytes)) stageSuggestedReviewCandidates();
}

void MakeRoomWorkspace::stepGoal(std::int64_t delta) {
    if (busy()) return;
    const std::int64_t goal = m_draft.targetGigabytes().value();
    // Steps from the typed number when there is one: with a goal of 50, "60" in the field and a
    // delta of 5, the sum is 65. An empty or unreadable field steps from the goal and gives 55.
    const std::int64_t base = strictInteger(m_draft.targetGigabyteInput().value()).value_or(goal);
    const std::int64_t sum = saturatingAdd(base, delta);
    setGoal(MakeRoomPolicy::normalizedTargetGigabytes(std::to_string(sum), goal));
}

void MakeRoomWorkspace::applyTypedGoal() {
    if (!m_port->selectedVolume().isConnected || busy()) return;
    setTargetFieldFocused(false);
    setGoal(MakeRoomPolicy::normalizedTargetGigabytes(m_draft.targetGigabyteInput().value(),
                                                      m_draft.targetGigabytes().value()));
}

void MakeRoomWorkspace::revertTypedGoal() {
    // Writing the goal back as plain digits makes the field match hasPendingTargetUpdate()'s
    // comparison, which ends the pending state.
    m_draft.setTargetGigabyteInput(std::to_string(m_draft.targetGigabytes().value()));
    setTargetFieldFocused(false);
}

void MakeRoomWorkspace::applyRequestedTarget() {
    const std::optional<std::int64_t> requested = m_port->requestedMakeRoomTargetBytes();
    // Cleared before it is applied, so one request is used once even if the following changes lead
    // back here. The value was copied above.
    if (requested) m_port->clearRequestedMakeRoomTarget();
    if (!requested) return;
    if (m_draft.applyTarget(requestedGigabytes(*requested))) stageSuggestedReviewCandidates();
}

void MakeRoomWorkspace::consumeCurrentSnapshot() {
    // Results are not taken in mid-scan; modelChanged() calls again when the scan ends.
    if (m_port->isScanning()) return;
    if (m_draft.consumeSnapshot(m_port->snapshot(), m_port->now())) stageSuggestedReviewCandidates();
}

void MakeRoomWorkspace::setTypedGoal(std::string_view text) {
    // Changes the field's text alone. The plan keeps its old goal until applyTypedGoal() runs.
    m_draft.setTargetGigabyteInput(MakeRoomGoalPicker::filteredInput(text));
}

}  // namespace dravik
