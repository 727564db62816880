// The cleanup list: what it is drawn from, the person's changes to it, and
// the "Keep this" choices. A change made while a scan runs is also kept as
// an override, so every later report and the finished scan honour it.

#include <algorithm>

#include "core/Saturating.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {
// displayed() returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<ScanCandidate> kNoCandidates;
}

// While a scan runs, the old snapshot is not used even before the first report, because its
// selection has been cleared. The reference points into the current report or snapshot, so don't
// hold it across a change to either.
const std::vector<ScanCandidate>& TessikModel::displayed() const {
    if (m_isScanning.value()) return m_scanProgress.value() ? m_scanProgress.value()->candidates : kNoCandidates;
    return m_snapshot->candidates;
}

std::vector<ScanCandidate> TessikModel::displayCandidates() const { return displayed(); }

// Follows the order of the displayed list. A selected ID that the list does not contain is passed
// over.
std::vector<ScanCandidate> TessikModel::selectedCandidates() const {
    const std::set<Uuid>& selected = m_selectedCandidateIDs.value();
    std::vector<ScanCandidate> candidates;
    if (selected.empty()) return candidates;
    for (const ScanCandidate& c : displayed())
        if (selected.contains(c.id)) candidates.push_back(c);
    return candidates;
}

std::int64_t TessikModel::selectedSize() const {
    std::int64_t total = 0;
    for (const ScanCandidate& c : selectedCandidates()) total = saturatingAdd(total, c.size);
    return total;
}

// Asks for candidates, not for a selection, so the bar can show with nothing ticked. The variant
// below asks instead for a list the person has changed, and does not test whether the results need
// a refresh.
bool TessikModel::shouldShowCleanupSelectionBar() const {
    const StorageVolume& volume = m_selectedVolume.value();
    return !m_latestCleanup.value() && m_cleanupActivity.value() == CleanupActivity::idle && volume.isConnected &&
           volume.isWritable && hasUsableResults() && !m_isScanning.value() && !cleanupResultsNeedRefresh() &&
           !m_snapshot->candidates.empty();
}

bool TessikModel::shouldShowCleanupBarElsewhere() const {
    const StorageVolume& volume = m_selectedVolume.value();
    return !m_latestCleanup.value() && m_cleanupActivity.value() == CleanupActivity::idle && volume.isConnected &&
           volume.isWritable && hasUsableResults() && !m_isScanning.value() && cleanupListChangedByYou();
}

bool TessikModel::cleanupListChangedByYou() const {
    const std::set<Uuid>& selected = m_selectedCandidateIDs.value();
    // An emptied list counts as unchanged. With defaults A and B, selecting just A gives true,
    // while A and B together or nothing at all give false.
    if (selected.empty()) return false;
    std::set<Uuid> defaults;
    for (const ScanCandidate& c :
         ScanSelectionPolicy::defaultSelection(m_snapshot->candidates, keptPaths(), excludedSinceScanTest(), now()))
        defaults.insert(c.id);
    return selected != defaults;
}

ScanSelectionPolicy::ExclusionTest TessikModel::bulkSelectionWithholding() const {
    // The returned test holds its own copy of the kept paths, so it goes on answering by the
    // choices in force when it was made.
    return [kept = keptPaths(), excluded = excludedSinceScanTest()](const ScanCandidate& c) {
        return kept.contains(c.path) || excluded(c);
    };
}

void TessikModel::toggleSelection(const ScanCandidate& candidate) {
    if (!candidate.isSelectable()) {
        m_notice.set(candidate.safety == SafetyLevel::protected_
                         ? "Protected items stay outside cleanup. Open the Trash or Files to review them."
                         : "This item is no longer available. Run another scan.");
        return;
    }
    bool nowSelected = false;
    m_selectedCandidateIDs.modify([&](std::set<Uuid>& ids) {
        // erase returns 0 when the ID was not there, which means this toggle selects it; otherwise
        // the erase has already done the work.
        nowSelected = ids.erase(candidate.id) == 0;
        if (nowSelected) ids.insert(candidate.id);
    });
    // The resulting state is stored, not the flip, so applying it again with each report gives the
    // same answer.
    if (m_isScanning.value()) m_scanSelectionOverrides.insert_or_assign(candidate.id, nowSelected);
}

// Returns how many ticks really changed. Selecting three candidates, one not selectable and one
// already ticked, returns 1. Collecting the IDs in a set first keeps a repeated candidate from
// counting twice.
int TessikModel::setSelection(const std::vector<ScanCandidate>& candidates, bool selected) {
    std::set<Uuid> ids;
    for (const ScanCandidate& c : candidates)
        if (c.isSelectable()) ids.insert(c.id);
    int changed = 0;
    m_selectedCandidateIDs.modify([&](std::set<Uuid>& current) {
        for (const Uuid& id : ids) {
            if (selected)
                changed += current.insert(id).second ? 1 : 0;
            else
                changed += static_cast<int>(current.erase(id));
        }
    });
    // Recorded even for ticks that did not change, since the next report works the selection out
    // again and could otherwise decide differently.
    if (m_isScanning.value())
        for (const Uuid& id : ids) m_scanSelectionOverrides.insert_or_assign(id, selected);
    return changed;
}

// Adds to the selection and removes nothing. Eligibility is the default-selection rule that
// cleanupListChangedByYou compares against.
void TessikModel::selectEligibleCandidates(const std::vector<ScanCandidate>& candidates) {
    const std::vector<ScanCandidate> eligible =
        ScanSelectionPolicy::defaultSelection(candidates, keptPaths(), excludedSinceScanTest(), now());
    m_selectedCandidateIDs.modify([&](std::set<Uuid>& ids) {
        for (const ScanCandidate& c : eligible) ids.insert(c.id);
    });
    if (m_isScanning.value())
        for (const ScanCandidate& c : eligible) m_scanSelectionOverrides.insert_or_assign(c.id, true);
    const std::size_t n = eligible.size();
    if (n > 0)
        m_notice.set("Added " + std::to_string(n) + " safe item" + (n == 1 ? "" : "s") + " to cleanup.");
    else
        m_notice.set("No safe-to-remove items are available in this view.");
}

// Takes the item off the list in either case. With rememberKeepChoices on, the path is also saved,
// and beginScan passes it to later scans as an exclusion.
void TessikModel::keep(const ScanCandidate& candidate) {
    m_selectedCandidateIDs.modify([&](std::set<Uuid>& ids) { ids.erase(candidate.id); });
    if (m_isScanning.value()) m_scanSelectionOverrides.insert_or_assign(candidate.id, false);
    if (m_storedPreferences.rememberKeepChoices) {
        const auto& kept = m_storedPreferences.keptCandidatePaths;
        // Already saved: a second entry would add nothing, so neither the preferences nor the
        // notice change.
        if (std::find(kept.begin(), kept.end(), candidate.path) != kept.end()) return;
        editPreferences([&](AppPreferences& p) { p.keptCandidatePaths.push_back(candidate.path); });
        m_notice.set("Dravik will keep " + candidate.displayName + " out of future suggestions.");
        return;
    }
    if (m_section.value() == AppSection::makeRoom)
        m_notice.set("Removed " + candidate.displayName + " from the plan.");
    else
        m_notice.set(cleanupNotice({candidate.displayName}, false));
}

// Forgets the saved paths but leaves excludedPaths and the current selection alone.
void TessikModel::clearKeepChoices() {
    editPreferences([](AppPreferences& p) { p.keptCandidatePaths.clear(); });
    m_notice.set("Saved “Keep this” choices were cleared.");
}

// A single name is quoted as it is and other counts become a number, so three names give “Added 3
// items to cleanup.”
std::string TessikModel::cleanupNotice(const std::vector<std::string>& names, bool added) {
    const std::string subject = names.size() == 1 ? names.front() : std::to_string(names.size()) + " items";
    return added ? "Added " + subject + " to cleanup." : "Removed " + subject + " from cleanup.";
}

}  // namespace dravik
