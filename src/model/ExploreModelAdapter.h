/*
 * Lets the Explore page work against ExplorePort without knowing the central model behind it. The
 * page reads state through the const methods, acts through the others, and learns of changes from
 * observeChanges. Actions that start work, such as beginManualScan and emptyTrash, return nothing,
 * so their effect is seen through later readings.
 */
#pragma once

#include <memory>

#include "diskmap/ExplorePort.h"

namespace dravik {

// A forward declaration is enough for the shared_ptr member and keeps the model's header out of
// every file that includes this one; code that calls the model belongs in the .cpp.
class TessikModel;

// The Explore page's view of the central model: every reading and
// operation passes straight to it. Main thread only; the model outlives it.
class ExploreModelAdapter final : public ExplorePort {
public:
    explicit ExploreModelAdapter(std::shared_ptr<TessikModel> model);

    StorageVolume selectedVolume() const override;
    ScanSnapshot snapshot() const override;
    bool hasUsableResults() const override;
    std::optional<std::string> exploreFocusPath() const override;
    void setExploreFocusPath(std::optional<std::string> path) override;
    void setInspectedCandidateID(std::optional<Uuid> id) override;
    std::set<Uuid> selectedCandidateIDs() const override;
    std::set<Uuid> measuringPickIDs() const override;
    bool cleanupActivityIsIdle() const override;
    bool isEmptyingTrash() const override;
    bool isScanning() const override;
    bool maintainIsWorking() const override;
    bool hasActivePlan() const override;
    // A reference to the model's own session, not a copy: what the caller changes in it is changed
    // for other users too, although the method is const.
    DiskMapSession& diskMapSession() const override;
    bool validateSelectedVolumeForRead() override;
    void beginManualScan() override;
    int setInCleanup(const std::vector<ScanCandidate>& candidates, bool selected) override;
    void reveal(const ScanCandidate& candidate) override;
    void openFullDiskAccessSettings() override;
    bool canOpenFullDiskAccessSettings() const override;
    void recordStorageMap(const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) override;
    std::function<bool(const ScanCandidate&)> bulkSelectionWithholding() const override;
    bool canPickForCleanup(const std::string& path) const override;
    void pickForCleanup(const std::string& path) override;
    // Empty when the picks have no candidate for `path`, so test the result before using it.
    std::optional<ScanCandidate> cleanupCandidate(const std::string& path) const override;
    void emptyTrash() override;
    bool canUninstall(const std::string& path) const override;
    void uninstall(const std::string& appPath) override;
    Observation observeChanges(std::function<void()> changed) const override;

private:
    std::shared_ptr<TessikModel> m_model;
};

}  // namespace dravik
