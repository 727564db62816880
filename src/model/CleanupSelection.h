#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/ScanCandidate.h"
#include "model/ModelActivity.h"
#include "model/ModelEnvironment.h"
#include "model/ModelNavigation.h"
#include "model/ModelSettings.h"
#include "model/ScanLifecycle.h"
#include "model/ScanSelectionPolicy.h"
#include "model/SelectedCandidates.h"
#include "model/WorkingVolume.h"

namespace dravik {

// The cleanup list: what it is drawn from, the person's changes to it, the
// "Keep this" choices, and what the person keeps out of every future scan
// (folders, categories, file types, applications). A change made while a
// scan runs is also kept as an override, so every later report and the
// finished scan honour it; an exclusion added now also takes its items out
// of the current list and closes an open review.
//
// Threads: main thread only. The selection lives in the volume's session;
// its changes go through SelectedCandidates.
class CleanupSelection {
public:
    CleanupSelection(const ModelEnvironment& environment, WorkingVolume& volume, SelectedCandidates& selected,
                     ScanLifecycle& scan, ModelSettings& settings, ModelNavigation& navigation,
                     ModelActivity& activity);
    CleanupSelection(const CleanupSelection&) = delete;
    CleanupSelection& operator=(const CleanupSelection&) = delete;

    const Observable<std::set<Uuid>>& selectedCandidateIDs() const { return m_selected.ids(); }
    // The candidate shown in the item inspector.
    const Observable<std::optional<Uuid>>& inspectedCandidateID() const {
        return m_volume.session().inspectedCandidateID;
    }
    void setInspectedCandidateID(std::optional<Uuid> id) { m_volume.session().inspectedCandidateID.set(id); }

    // The candidates the list shows: the running scan's latest report, else the results.
    const std::vector<ScanCandidate>& displayed() const;
    std::vector<ScanCandidate> displayCandidates() const { return displayed(); }
    std::vector<ScanCandidate> selectedCandidates() const;
    std::int64_t selectedSize() const;
    bool shouldShowCleanupSelectionBar() const;
    bool shouldShowCleanupBarElsewhere() const;
    bool cleanupListChangedByYou() const;
    // The bytes of the current scan's default selection (kept paths and
    // exclusions applied), and that selection itself, in the scan's order.
    std::int64_t recommendedCleanupBytes() const;
    std::vector<ScanCandidate> recommendedCleanupCandidates() const;
    // True for a candidate that selecting several at once leaves out.
    ScanSelectionPolicy::ExclusionTest bulkSelectionWithholding() const;

    void toggleSelection(const ScanCandidate& candidate);
    // How many candidates changed state.
    int setSelection(const std::vector<ScanCandidate>& candidates, bool selected);
    // The same, saying what was added or taken out; for the selectable ones only.
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected);
    void selectEligibleCandidates(const std::vector<ScanCandidate>& candidates);
    void keep(const ScanCandidate& candidate);
    void clearKeepChoices();
    static std::string cleanupNotice(const std::vector<std::string>& names, bool added);

    void addExclusion(const std::string& folderPath);
    void removeExclusion(const std::string& path);
    void setCategoryExcluded(ScanCategory category, bool excluded);
    void addFileExtensionExclusion(const std::string& text);
    void removeFileExtensionExclusion(const std::string& extension);
    void addApplicationExclusion(const std::string& applicationPath);
    void removeApplicationExclusion(const std::string& bundleIdentifier);
    void restoreDefaultExclusions();

private:
    // The person's deselections during a running scan stand for its later reports too.
    void keepDeselectedDuringScan(const std::vector<Uuid>& ids);
    void overrideDuringScan(const Uuid& id, bool selected);

    const ModelEnvironment& m_env;
    WorkingVolume& m_volume;
    SelectedCandidates& m_selected;
    ScanLifecycle& m_scan;
    ModelSettings& m_settings;
    ModelNavigation& m_navigation;
    ModelActivity& m_activity;
};

}  // namespace dravik
