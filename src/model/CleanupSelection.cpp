// The cleanup list and the "Keep this" choices; and what the person keeps
// out of every future scan.

#include "model/CleanupSelection.h"

#include <algorithm>

#include "core/ExclusionRules.h"
#include "core/PathRules.h"
#include "core/Saturating.h"
#include "core/TextRules.h"
#include "model/VolumePaths.h"
#include "platform/Bundle.h"

namespace dravik {

namespace {

// Keeps the cleanup list of the selected volume in step with the person's choices. Readers start
// from displayed(), which picks the running scan's report or the finished snapshot, and narrow it
// by the selected ids or by ScanSelectionPolicy. Changes go through m_selected and, while a scan
// runs, are also written to the session's scanSelectionOverrides. Adding an exclusion edits the
// preferences first, then takes items out of the selection, records those deselections and resets
// activePlan; removing one touches the preferences alone. Outcomes are reported through
// m_navigation.
const std::vector<ScanCandidate> kNoCandidates;

// Removes every element equal to value, and does nothing when there is none. The value must not be
// a reference to an element of the list itself, because std::remove moves elements while it still
// compares against it.
template <class List>
void eraseAll(List& list, const std::string& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

CleanupSelection::CleanupSelection(const ModelEnvironment& environment, WorkingVolume& volume,
                                   SelectedCandidates& selected, ScanLifecycle& scan, ModelSettings& settings,
                                   ModelNavigation& navigation, ModelActivity& activity)
    : m_env(environment),
      m_volume(volume),
      m_selected(selected),
      m_scan(scan),
      m_settings(settings),
      m_navigation(navigation),
      m_activity(activity) {}

// --- What the list shows ---------------------------------------------------------------

const std::vector<ScanCandidate>& CleanupSelection::displayed() const {
    const VolumeSessionSlot& session = m_volume.session();
    // A running scan hides the older snapshot completely. Until its first report arrives the list
    // is empty, and kNoCandidates gives the returned reference something that outlives the call.
    if (m_activity.isScanning().value())
        return session.scanProgress.value() ? session.scanProgress.value()->candidates : kNoCandidates;
    return session.snapshot->candidates;
}

// Walks the displayed list rather than the id set, so the result has the list's order and a
// selected id that the list doesn't show is left out. With A, B, C displayed and C, A, X selected,
// it returns A, C.
std::vector<ScanCandidate> CleanupSelection::selectedCandidates() const {
    const std::set<Uuid>& selected = selectedCandidateIDs().value();
    std::vector<ScanCandidate> candidates;
    if (selected.empty()) return candidates;
    for (const ScanCandidate& c : displayed())
        if (selected.contains(c.id)) candidates.push_back(c);
    return candidates;
}

// Sums the same candidates that selectedCandidates() returns, so ids that aren't displayed add
// nothing. The saturating addition keeps very large sizes from wrapping to a negative total.
std::int64_t CleanupSelection::selectedSize() const {
    std::int64_t total = 0;
    for (const ScanCandidate& c : selectedCandidates()) total = saturatingAdd(total, c.size);
    return total;
}

// A stored latestCleanup hides the bar, as does any cleanup activity other than idle. It also
// needs results that don't call for a refresh and at least one candidate in the snapshot; an empty
// selection doesn't hide it.
bool CleanupSelection::shouldShowCleanupSelectionBar() const {
    const StorageVolume& volume = m_volume.selectedVolume().value();
    const VolumeSessionSlot& session = m_volume.session();
    return !session.latestCleanup.value() && m_activity.cleanupIsIdle() && volume.isConnected && volume.isWritable &&
           m_scan.hasUsableResults() && !m_activity.isScanning().value() && !m_scan.cleanupResultsNeedRefresh() &&
           !session.snapshot->candidates.empty();
}

// Differs from the bar above in two ways: results that need a refresh don't hide it, and it
// appears only once the selection departs from the default one.
bool CleanupSelection::shouldShowCleanupBarElsewhere() const {
    const StorageVolume& volume = m_volume.selectedVolume().value();
    return !m_volume.session().latestCleanup.value() && m_activity.cleanupIsIdle() && volume.isConnected &&
           volume.isWritable && m_scan.hasUsableResults() && !m_activity.isScanning().value() &&
           cleanupListChangedByYou();
}

// Compares sets of ids, so order doesn't matter. With defaults A and B, selecting just A or A, B,
// C counts as changed, while A and B doesn't. An empty selection counts as unchanged even when
// there are defaults.
bool CleanupSelection::cleanupListChangedByYou() const {
    const std::set<Uuid>& selected = selectedCandidateIDs().value();
    if (selected.empty()) return false;
    std::set<Uuid> defaults;
    for (const ScanCandidate& c : recommendedCleanupCandidates()) defaults.insert(c.id);
    return selected != defaults;
}

std::int64_t CleanupSelection::recommendedCleanupBytes() const {
    std::int64_t total = 0;
    for (const ScanCandidate& candidate : recommendedCleanupCandidates()) total = saturatingAdd(total, candidate.size);
    return total;
}

// Works from the snapshot, not from displayed(), so during a scan it still describes the previous
// results. It is computed anew on each call from the current settings and time, so the answer can
// change without a new scan.
std::vector<ScanCandidate> CleanupSelection::recommendedCleanupCandidates() const {
    return ScanSelectionPolicy::defaultSelection(m_volume.session().snapshot->candidates, m_settings.keptPaths(),
                                                 m_settings.excludedSinceScanTest(), m_env.now());
}

// The kept paths and the exclusion test are captured when this is called. The returned function
// doesn't follow later changes to the settings, so ask for a new one after they are edited.
ScanSelectionPolicy::ExclusionTest CleanupSelection::bulkSelectionWithholding() const {
    return [kept = m_settings.keptPaths(), excluded = m_settings.excludedSinceScanTest()](const ScanCandidate& c) {
        return kept.contains(c.path) || excluded(c);
    };
}

// --- The person's changes ------------------------------------------------------------------

void CleanupSelection::overrideDuringScan(const Uuid& id, bool selected) {
    // Outside a scan nothing is recorded. During one, the latest choice for an id replaces the
    // earlier one, so selecting and then deselecting an item leaves a single entry of false.
    if (m_activity.isScanning().value()) m_volume.session()->scanSelectionOverrides.insert_or_assign(id, selected);
}

void CleanupSelection::toggleSelection(const ScanCandidate& candidate) {
    // A candidate that can't be selected changes neither the selection nor the overrides; the
    // person just gets a notice with the reason.
    if (!candidate.isSelectable()) {
        m_navigation.setNotice(candidate.safety == SafetyLevel::protected_
                                   ? "Protected items stay outside cleanup. Open the Trash or Files to review them."
                                   : "This item is no longer available. Run another scan.");
        return;
    }
    // The state that toggle() returns is what gets recorded, so the override agrees with the
    // selection without a second lookup.
    overrideDuringScan(candidate.id, m_selected.toggle(candidate.id));
}

// Candidates that can't be selected are skipped silently, and collecting the ids in a set makes a
// candidate passed twice count once.
int CleanupSelection::setSelection(const std::vector<ScanCandidate>& candidates, bool selected) {
    std::set<Uuid> ids;
    for (const ScanCandidate& c : candidates)
        if (c.isSelectable()) ids.insert(c.id);
    const int changed = m_selected.change(ids, selected);
    // Every selectable id gets an override, including those already in the wanted state. Otherwise
    // a choice that happened to match the current selection would not be on record for the scan's
    // later reports.
    for (const Uuid& id : ids) overrideDuringScan(id, selected);
    return changed;
}

int CleanupSelection::setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) {
    std::vector<ScanCandidate> selectable;
    std::vector<std::string> changing;
    for (const ScanCandidate& candidate : candidates) {
        if (!candidate.isSelectable()) continue;
        selectable.push_back(candidate);
        // The names must be gathered before setSelection() runs, since afterwards no candidate
        // would differ from the wanted state. Adding one protected item, one already selected and
        // one new one leaves a single name, so the notice names that item and the result is 1.
        if ((selectedCandidateIDs().value().count(candidate.id) > 0) != selected)
            changing.push_back(candidate.displayName);
    }
    if (setSelection(selectable, selected) == 0) return 0;
    m_navigation.setNotice(cleanupNotice(changing, selected));
    return static_cast<int>(changing.size());
}

// Applies the same policy as the default selection to the given candidates, so kept paths and
// exclusions hold here too. It only adds: candidates that don't pass keep whatever state they had.
void CleanupSelection::selectEligibleCandidates(const std::vector<ScanCandidate>& candidates) {
    const std::vector<ScanCandidate> eligible = ScanSelectionPolicy::defaultSelection(
        candidates, m_settings.keptPaths(), m_settings.excludedSinceScanTest(), m_env.now());
    std::set<Uuid> ids;
    for (const ScanCandidate& c : eligible) ids.insert(c.id);
    m_selected.change(ids, true);
    for (const ScanCandidate& c : eligible) overrideDuringScan(c.id, true);
    const std::size_t n = eligible.size();
    if (n > 0)
        m_navigation.setNotice("Added " + std::to_string(n) + " safe item" + (n == 1 ? "" : "s") + " to cleanup.");
    else
        m_navigation.setNotice("No safe-to-remove items are available in this view.");
}

// The item leaves the selection in every case. What follows only decides whether its path is
// remembered and which notice is shown.
void CleanupSelection::keep(const ScanCandidate& candidate) {
    m_selected.remove(candidate.id);
    overrideDuringScan(candidate.id, false);
    if (m_settings.preferences().rememberKeepChoices) {
        const auto& kept = m_settings.preferences().keptCandidatePaths;
        // A path that is already remembered is not stored twice, and no notice is shown, though
        // the item has been deselected above.
        if (std::find(kept.begin(), kept.end(), candidate.path) != kept.end()) return;
        m_settings.editPreferences([&](AppPreferences& p) { p.keptCandidatePaths.push_back(candidate.path); });
        m_navigation.setNotice("Dravik will keep " + candidate.displayName + " out of future suggestions.");
        return;
    }
    if (m_navigation.section().value() == AppSection::makeRoom)
        m_navigation.setNotice("Removed " + candidate.displayName + " from the plan.");
    else
        m_navigation.setNotice(cleanupNotice({candidate.displayName}, false));
}

// Forgets the remembered paths without selecting anything again; the current selection stays as it
// is.
void CleanupSelection::clearKeepChoices() {
    m_settings.editPreferences([](AppPreferences& p) { p.keptCandidatePaths.clear(); });
    m_navigation.setNotice("Saved “Keep this” choices were cleared.");
}

// A single name is spelled out, and any other number becomes a count: two names give "Added 2
// items to cleanup."
std::string CleanupSelection::cleanupNotice(const std::vector<std::string>& names, bool added) {
    const std::string subject = names.size() == 1 ? names.front() : std::to_string(names.size()) + " items";
    return added ? "Added " + subject + " to cleanup." : "Removed " + subject + " from cleanup.";
}

// --- Exclusions ------------------------------------------------------------------------------

void CleanupSelection::keepDeselectedDuringScan(const std::vector<Uuid>& ids) {
    if (!m_activity.isScanning().value()) return;
    for (const Uuid& id : ids) m_volume.session()->scanSelectionOverrides.insert_or_assign(id, false);
}

// The path is standardized before the comparison, so different spellings of one folder are stored
// once. A folder already on the list returns early and leaves the selection and the open plan
// alone.
void CleanupSelection::addExclusion(const std::string& folderPath) {
    const std::string folder = PathRules::standardize(folderPath);
    const auto& paths = m_settings.preferences().excludedPaths;
    if (std::find(paths.begin(), paths.end(), folder) != paths.end()) return;
    m_settings.editPreferences([&](AppPreferences& p) { p.excludedPaths.push_back(folder); });

    // Splits the displayed list in one pass. With /a/x and /b/y selected and /b/z not, excluding
    // /a makes x covered and keeps y selected, while z lands in neither. Covered items are
    // collected even when unselected, so that a running scan's later reports don't select them.
    std::set<Uuid> keptSelected;
    std::vector<Uuid> covered;
    const std::set<Uuid>& selected = selectedCandidateIDs().value();
    for (const ScanCandidate& c : displayed()) {
        if (VolumePaths::pathsIntersect(c.path, folder))
            covered.push_back(c.id);
        else if (selected.contains(c.id))
            keptSelected.insert(c.id);
    }
    VolumeSessionSlot& session = m_volume.session();
    // Must come after the loop, which reads the live selection through a reference. Replacing the
    // set also drops selected ids that the list didn't show.
    m_selected.replace(std::move(keptSelected));
    keepDeselectedDuringScan(covered);
    session.activePlan.set(std::nullopt);
    m_navigation.setNotice("The folder was added to scan exclusions.");
}

// Compares the text exactly and doesn't standardize it, so the path has to be spelled as it is
// stored.
void CleanupSelection::removeExclusion(const std::string& path) {
    m_settings.editPreferences([&](AppPreferences& p) { eraseAll(p.excludedPaths, path); });
}

void CleanupSelection::setCategoryExcluded(ScanCategory category, bool excluded) {
    if (!excluded) {
        // Including the category again edits the preferences alone; items that left the selection
        // earlier don't come back by this.
        m_settings.editPreferences([&](AppPreferences& p) { p.excludedCategories.erase(category); });
        m_navigation.setNotice("This category will be included in the next scan.");
        return;
    }
    m_settings.editPreferences([&](AppPreferences& p) { p.excludedCategories.insert(category); });
    std::vector<Uuid> ids;
    // Takes the displayed items of the category whether selected or not, because each needs a
    // deselecting override while a scan runs.
    for (const ScanCandidate& c : displayed())
        if (c.category == category) ids.push_back(c.id);
    VolumeSessionSlot& session = m_volume.session();
    m_selected.change({ids.begin(), ids.end()}, false);
    keepDeselectedDuringScan(ids);
    session.activePlan.set(std::nullopt);
    m_navigation.setNotice(
        "This category is excluded from future scans. Its items left cleanup and any open review was closed.");
}

void CleanupSelection::addFileExtensionExclusion(const std::string& text) {
    // Text that can't be normalized stores nothing. The normalized form is what gets compared,
    // stored and shown.
    const std::optional<std::string> extension = normalizedFileExtension(text);
    if (!extension) {
        m_navigation.setErrorMessage("Enter a file extension such as dmg or zip.");
        return;
    }
    const auto& stored = m_settings.preferences().excludedFileExtensions;
    if (std::find(stored.begin(), stored.end(), *extension) != stored.end()) return;
    m_settings.editPreferences([&](AppPreferences& p) { p.excludedFileExtensions.push_back(*extension); });
    m_settings.editPreferences(
        [](AppPreferences& p) { std::sort(p.excludedFileExtensions.begin(), p.excludedFileExtensions.end()); });
    VolumeSessionSlot& session = m_volume.session();
    const std::set<Uuid>& selected = m_selected.ids().value();
    // The selection is read through a reference to the live set, so its ids have to be recorded
    // before clear() empties it. The whole selection goes, not just files with this extension.
    keepDeselectedDuringScan({selected.begin(), selected.end()});
    m_selected.clear();
    session.activePlan.set(std::nullopt);
    m_navigation.setNotice("." + *extension + " files will be excluded from future scans.");
}

void CleanupSelection::removeFileExtensionExclusion(const std::string& extension) {
    m_settings.editPreferences([&](AppPreferences& p) { eraseAll(p.excludedFileExtensions, extension); });
}

void CleanupSelection::addApplicationExclusion(const std::string& applicationPath) {
    const std::string path = PathRules::standardize(applicationPath);
    std::optional<std::string> identifier;
    // The extension is compared in lower case, so "Tool.APP" is accepted too. A path without it
    // and a bundle without a readable identifier both leave this empty and end in the same
    // message.
    if (lowercased(PathRules::pathExtension(path)) == "app") identifier = Bundle::bundleIdentifier(path);
    if (!identifier) {
        m_navigation.setErrorMessage("Choose an application bundle with a readable bundle identifier.");
        return;
    }
    const auto& stored = m_settings.preferences().excludedApplicationIDs;
    // The identifier is stored, not the path, so a second copy of the same application elsewhere
    // on disk counts as already excluded.
    if (std::find(stored.begin(), stored.end(), *identifier) != stored.end()) return;
    m_settings.editPreferences([&](AppPreferences& p) { p.excludedApplicationIDs.push_back(*identifier); });
    m_settings.editPreferences(
        [](AppPreferences& p) { std::sort(p.excludedApplicationIDs.begin(), p.excludedApplicationIDs.end()); });
    VolumeSessionSlot& session = m_volume.session();
    const std::set<Uuid>& selected = m_selected.ids().value();
    // As with file extensions, the ids are copied into the overrides before the selection is
    // cleared.
    keepDeselectedDuringScan({selected.begin(), selected.end()});
    m_selected.clear();
    session.activePlan.set(std::nullopt);
    const std::string name(PathRules::deletingPathExtension(PathRules::lastComponent(path)));
    m_navigation.setNotice(name + " will be excluded from future application-related suggestions.");
}

void CleanupSelection::removeApplicationExclusion(const std::string& bundleIdentifier) {
    m_settings.editPreferences([&](AppPreferences& p) { eraseAll(p.excludedApplicationIDs, bundleIdentifier); });
}

// Empties the four exclusion lists one edit at a time. Remembered "Keep this" paths, the selection
// and an open plan are not touched.
void CleanupSelection::restoreDefaultExclusions() {
    m_settings.editPreferences([](AppPreferences& p) { p.excludedPaths.clear(); });
    m_settings.editPreferences([](AppPreferences& p) { p.excludedCategories.clear(); });
    m_settings.editPreferences([](AppPreferences& p) { p.excludedFileExtensions.clear(); });
    m_settings.editPreferences([](AppPreferences& p) { p.excludedApplicationIDs.clear(); });
    m_navigation.setNotice("Custom scan exclusions were cleared. Mandatory protected locations remain excluded.");
}

}  // namespace dravik
