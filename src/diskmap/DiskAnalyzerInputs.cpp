/*
 * Builds the card's inputs from the model in one pass. Plain values and id sets are taken at that
 * moment and stay as they were until the next build, while most closures go back to the live model
 * through a weak pointer. The caller must pass an existing model, as it is read here without a
 * check.
 */
#include "diskmap/DiskAnalyzerInputs.h"

#include "diskmap/ExplorePort.h"

namespace dravik {

// Capacity and free space come from the same source, never one from each. A total of 0 or less
// counts as not reported.
StorageSnapshot mapStorage(const StorageVolume& volume, const ScanSnapshot& snapshot) {
    if (volume.total > 0) return StorageSnapshot{volume.total, volume.available};
    return snapshot.storage;
}

DiskAnalyzerInputs diskAnalyzerInputs(const std::shared_ptr<ExplorePort>& model) {
    const std::weak_ptr<ExplorePort> weak = model;
    // Runs `f` on the model while it exists; `otherwise` when it is gone.
    auto with = [weak](auto f, auto otherwise) {
        // `otherwise` must have the same type as the result of `f`, because the returned lambda
        // deduces a single return type from both.
        return [weak, f, otherwise](auto&&... args) {
            // The locked pointer keeps the model alive until `f` returns.
            if (auto m = weak.lock()) return f(*m, std::forward<decltype(args)>(args)...);
            return otherwise;
        };
    };
    DiskAnalyzerInputs in;
    // One snapshot serves both the candidates and the storage fallback, so the two agree.
    const ScanSnapshot snapshot = model->snapshot();
    in.candidates = snapshot.candidates;
    in.volume = model->selectedVolume();
    in.storage = mapStorage(in.volume, snapshot);
    in.inspect = [weak](const ScanCandidate& c) {
        if (auto m = weak.lock()) m->setInspectedCandidateID(c.id);
    };
    in.reveal = [weak](const ScanCandidate& c) {
        if (auto m = weak.lock()) m->reveal(c);
    };
    in.setSelection = [weak](const std::vector<ScanCandidate>& cs, bool selected) {
        if (auto m = weak.lock()) m->setInCleanup(cs, selected);
    };
    // Answers from the ids captured here, so a later change of selection shows only once the
    // inputs are built again.
    in.isSelected = [ids = model->selectedCandidateIDs()](const ScanCandidate& c) { return ids.contains(c.id); };
    in.openFullDiskAccess = [weak] {
        if (auto m = weak.lock()) m->openFullDiskAccessSettings();
    };
    in.canOpenFullDiskAccess = model->canOpenFullDiskAccessSettings();
    in.recordStorageStory = [weak](const DiskMapInventorySnapshot& map, const StorageSnapshot& storage) {
        if (auto m = weak.lock()) m->recordStorageMap(map, storage);
    };
    in.isWithheldFromBulkSelection = model->bulkSelectionWithholding();
    in.emptyTrash = [weak] {
        if (auto m = weak.lock()) m->emptyTrash();
    };
    // Any one of these activities is enough to hold the trash action back.
    in.canEmptyTrash =
        model->cleanupActivityIsIdle() && !model->isScanning() && !model->maintainIsWorking() && !model->hasActivePlan();
    in.isEmptyingTrash = model->isEmptyingTrash();
    in.pickAction.canPick = with([](ExplorePort& m, const std::string& path) { return m.canPickForCleanup(path); },
                                 false);
    in.pickAction.pick = [weak](const std::string& path) {
        if (auto m = weak.lock()) m->pickForCleanup(path);
    };
    in.pickAction.canUninstall =
        with([](ExplorePort& m, const std::string& path) { return m.canUninstall(path); }, false);
    in.pickAction.uninstall = [weak](const std::string& path) {
        if (auto m = weak.lock()) m->uninstall(path);
    };
    in.pickAction.isMeasuring = [ids = model->measuringPickIDs()](const ScanCandidate& c) { return ids.contains(c.id); };
    return in;
}

}  // namespace dravik
