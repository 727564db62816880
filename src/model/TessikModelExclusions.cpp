// What the person keeps out of every future scan: folders, categories, file
// types and applications. An exclusion added now also takes its items out
// of the current list (and of a running scan's later reports).

#include <algorithm>

#include "core/ExclusionRules.h"
#include "core/PathRules.h"
#include "core/TextRules.h"
#include "model/TessikModel.h"
#include "model/VolumePaths.h"
#include "platform/Bundle.h"

namespace dravik {

namespace {

// Edits the stored exclusion lists on the model and brings the current cleanup selection in line
// with them. Adding checks for a duplicate where the list is a sequence, stores the entry through
// editPreferences, deselects items, closes the active plan and sets a notice. During a scan, the
// deselected IDs also go into m_scanSelectionOverrides. Removing only edits the preferences:
// nothing is selected again and no plan is reopened.
template <class List>
void eraseAll(List& list, const std::string& value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

// Each ID is stored with false, replacing an earlier choice for the same ID. Outside a scan
// nothing is recorded, so callers need not check first.
void TessikModel::keepDeselectedDuringScan(const std::vector<Uuid>& ids) {
    if (!m_isScanning.value()) return;
    for (const Uuid& id : ids) m_scanSelectionOverrides.insert_or_assign(id, false);
}

void TessikModel::addExclusion(const std::string& folderPath) {
    const std::string folder = PathRules::standardize(folderPath);
    const auto& paths = m_storedPreferences.excludedPaths;
    // The comparison uses the standardized form, which is also what gets stored. A folder already
    // listed returns here, leaving selection, plan and notice as they were.
    if (std::find(paths.begin(), paths.end(), folder) != paths.end()) return;
    editPreferences([&](AppPreferences& p) { p.excludedPaths.push_back(folder); });

    std::set<Uuid> keptSelected;
    std::vector<Uuid> covered;
    const std::set<Uuid>& selected = m_selectedCandidateIDs.value();
    // The selection is rebuilt from the displayed candidates, so a selected ID that is not
    // displayed is dropped too. Covered items are collected even when they were not selected.
    for (const ScanCandidate& c : displayed()) {
        if (VolumePaths::pathsIntersect(c.path, folder))
            covered.push_back(c.id);
        else if (selected.contains(c.id))
            keptSelected.insert(c.id);
    }
    m_selectedCandidateIDs.set(std::move(keptSelected));
    keepDeselectedDuringScan(covered);
    setActivePlan(std::nullopt);
    m_notice.set("The folder was added to scan exclusions.");
}

// Matches the text exactly and does not standardize it, so pass the path as it is stored. An
// unlisted path changes nothing.
void TessikModel::removeExclusion(const std::string& path) {
    editPreferences([&](AppPreferences& p) { eraseAll(p.excludedPaths, path); });
}

void TessikModel::setCategoryExcluded(ScanCategory category, bool excluded) {
    // Including a category again leaves the selection and any active plan alone; only the
    // preference changes.
    if (!excluded) {
        editPreferences([&](AppPreferences& p) { p.excludedCategories.erase(category); });
        m_notice.set("This category will be included in the next scan.");
        return;
    }
    editPreferences([&](AppPreferences& p) { p.excludedCategories.insert(category); });
    std::vector<Uuid> ids;
    for (const ScanCandidate& c : displayed())
        if (c.category == category) ids.push_back(c.id);
    // Only the displayed items of this category are erased; other selected IDs stay.
    m_selectedCandidateIDs.modify([&](std::set<Uuid>& selected) {
        for (const Uuid& id : ids) selected.erase(id);
    });
    keepDeselectedDuringScan(ids);
    setActivePlan(std::nullopt);
    m_notice.set("This category is excluded from future scans. Its items left cleanup and any open review was closed.");
}

void TessikModel::addFileExtensionExclusion(const std::string& text) {
    const std::optional<std::string> extension = normalizedFileExtension(text);
    if (!extension) {
        m_errorMessage.set("Enter a file extension such as dmg or zip.");
        return;
    }
    const auto& stored = m_storedPreferences.excludedFileExtensions;
    if (std::find(stored.begin(), stored.end(), *extension) != stored.end()) return;
    editPreferences([&](AppPreferences& p) { p.excludedFileExtensions.push_back(*extension); });
    // Sorting follows the append: dmg, zip plus iso becomes dmg, zip, iso and then dmg, iso, zip.
    editPreferences([](AppPreferences& p) { std::sort(p.excludedFileExtensions.begin(), p.excludedFileExtensions.end()); });
    const std::set<Uuid>& selected = m_selectedCandidateIDs.value();
    // The whole selection is dropped here, not just files with this extension. The IDs are copied
    // first, because `selected` refers to the set that the next step empties.
    keepDeselectedDuringScan({selected.begin(), selected.end()});
    m_selectedCandidateIDs.set({});
    setActivePlan(std::nullopt);
    m_notice.set("." + *extension + " files will be excluded from future scans.");
}

void TessikModel::removeFileExtensionExclusion(const std::string& extension) {
    editPreferences([&](AppPreferences& p) { eraseAll(p.excludedFileExtensions, extension); });
}

void TessikModel::addApplicationExclusion(const std::string& applicationPath) {
    const std::string path = PathRules::standardize(applicationPath);
    std::optional<std::string> identifier;
    // The extension check ignores case, so Tool.APP passes. Any other path leaves the identifier
    // empty and ends in the error below.
    if (lowercased(PathRules::pathExtension(path)) == "app") identifier = Bundle::bundleIdentifier(path);
    if (!identifier) {
        m_errorMessage.set("Choose an application bundle with a readable bundle identifier.");
        return;
    }
    const auto& stored = m_storedPreferences.excludedApplicationIDs;
    if (std::find(stored.begin(), stored.end(), *identifier) != stored.end()) return;
    editPreferences([&](AppPreferences& p) { p.excludedApplicationIDs.push_back(*identifier); });
    editPreferences([](AppPreferences& p) { std::sort(p.excludedApplicationIDs.begin(), p.excludedApplicationIDs.end()); });
    const std::set<Uuid>& selected = m_selectedCandidateIDs.value();
    keepDeselectedDuringScan({selected.begin(), selected.end()});
    m_selectedCandidateIDs.set({});
    setActivePlan(std::nullopt);
    // The name is only for the notice, Tool for /Applications/Tool.app; the exclusion itself is
    // stored by bundle identifier.
    const std::string name(PathRules::deletingPathExtension(PathRules::lastComponent(path)));
    m_notice.set(name + " will be excluded from future application-related suggestions.");
}

void TessikModel::removeApplicationExclusion(const std::string& bundleIdentifier) {
    editPreferences([&](AppPreferences& p) { eraseAll(p.excludedApplicationIDs, bundleIdentifier); });
}

void TessikModel::restoreDefaultExclusions() {
    editPreferences([](AppPreferences& p) { p.excludedPaths.clear(); });
    editPreferences([](AppPreferences& p) { p.excludedCategories.clear(); });
    editPreferences([](AppPreferences& p) { p.excludedFileExtensions.clear(); });
    editPreferences([](AppPreferences& p) { p.excludedApplicationIDs.clear(); });
    m_notice.set("Custom scan exclusions were cleared. Mandatory protected locations remain excluded.");
}

}  // namespace dravik
