#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapPickAction.h"
#include "diskmap/DiskMapSession.h"

namespace dravik {

class ExplorePort;

// Everything the storage map card is given, read afresh from the model on
// each rendering of the page.
struct DiskAnalyzerInputs {
    std::vector<ScanCandidate> candidates;
    StorageSnapshot storage;
    StorageVolume volume;
    std::function<void(const ScanCandidate&)> inspect;
    std::function<void(const ScanCandidate&)> reveal;
    std::function<void(const std::vector<ScanCandidate>&, bool)> setSelection;
    std::function<bool(const ScanCandidate&)> isSelected;
    std::function<void()> openFullDiskAccess;
    bool canOpenFullDiskAccess = false;  // the desktop has a page for it
    DiskMapSession::RecordStorageStory recordStorageStory;
    std::function<bool(const ScanCandidate&)> isWithheldFromBulkSelection;
    std::function<void()> emptyTrash;
    bool canEmptyTrash = false;
    bool isEmptyingTrash = false;
    DiskMapPickAction pickAction;
};

// The card's inputs bound to the model. The closures hold the model weakly:
// once it is gone they do nothing (and answer false).
DiskAnalyzerInputs diskAnalyzerInputs(const std::shared_ptr<ExplorePort>& model);
// The volume's capacity when it reports one, else what the scan stored.
StorageSnapshot mapStorage(const StorageVolume& volume, const ScanSnapshot& snapshot);

}  // namespace dravik
