/*
 * Connects the storage pages to the central model, holding the operations that take more than a
 * single forwarded call. Construction subscribes to the data the Story derives from and turns each
 * publication into a step of one revision number. Actions that navigate set their value before
 * they switch section, and observeChanges offers one subscription over the model values the pages
 * show.
 */
#include "model/StoragePagesModelAdapter.h"

#include <algorithm>

#include "core/ObserveEach.h"
#include "model/VolumePaths.h"

namespace dravik {

StoragePagesModelAdapter::StoragePagesModelAdapter(TessikModel& model) : m_model(model) {
    // The observers share the counter through their own copies of its pointer, so a bump does not
    // go through `this`. A step from 5 to 6 says that one of the three sources published, not
    // which.
    auto bump = [revision = m_storyRevision](const auto&) { ++*revision; };
    m_storyObservations.push_back(model.storage().storageStory().observe(bump));
    m_storyObservations.push_back(model.storage().capacityHistory().observe(bump));
    m_storyObservations.push_back(model.volume().selectedVolume().observe(bump));
}

void StoragePagesModelAdapter::makeRoom(std::int64_t goalBytes) {
    m_model.scan().setRequestedMakeRoomTargetBytes(clampedGoal(goalBytes));
    m_model.navigation().setSection(AppSection::makeRoom);
}

bool StoragePagesModelAdapter::selectedVolumeHolds(const std::string& path) const {
    const StorageVolume selected = selectedVolume();
    std::vector<StorageVolume> volumes = m_model.volume().availableVolumes().value();
    // The selected volume joins the choices when the available list lacks it, so its paths can
    // still resolve to it: with A and B available and C selected, the lookup runs over A, B and C.
    if (std::none_of(volumes.begin(), volumes.end(), [&](const StorageVolume& v) { return v.id == selected.id; }))
        volumes.push_back(selected);
    return VolumePaths::volumeID(path, volumes) == selected.id;
}

std::vector<ScanCandidate> StoragePagesModelAdapter::defaultSelection() const {
    return m_model.selection().recommendedCleanupCandidates();
}

bool StoragePagesModelAdapter::hasStorageStoryForSelectedVolume() const {
    const std::string& volume = m_model.volume().selectedVolume().value().id;
    const auto& story = m_model.storage().storageStory().value();
    return std::any_of(story.begin(), story.end(),
                       [&](const StorageStoryCheckpoint& c) { return c.volumeID == volume; });
}

void StoragePagesModelAdapter::openLocalDataSettings() {
    m_model.navigation().setSettingsPane(SettingsPane::localData);
    m_model.navigation().setSection(AppSection::settings);
}

Observation StoragePagesModelAdapter::observeChanges(std::function<void()> changed) const {
    // Every value the Overview reads; one Observation ends them all.
    const TessikModel& m = m_model;
    // A page that starts reading another model value needs its source in this list too, or a
    // change to that value alone does not call `changed`.
    return observeEach(std::move(changed),
                       m.settings().changes(),
                       m.volume().selectedVolume(),
                       m.scan().snapshot(),
                       m.storage().storageStory(),
                       m.storage().capacityHistory(),
                       m.receipts().history(),
                       m.activity().isScanning(),
                       m.selection().selectedCandidateIDs(),
                       m.navigation().exploreFocusPath(),
                       m.storage().storageStoryLoadError(),
                       m.navigation().historySurface());
}

}  // namespace dravik
