/*
 * Passes requests from the storage pages on to the parts of the model and tells the pages when
 * something they show has changed. The constructor subscribes a revision counter to the story's
 * sources, while observeChanges gives each caller a wider set of subscriptions of its own. Both
 * work through callbacks that own what they use.
 */
#include "model/TessikStoragePages.h"

#include <algorithm>

namespace dravik {

TessikStoragePages::TessikStoragePages(TessikModel& model) : m_model(model) {
    // Captures the shared counter and not this object, so the callback does not depend on the
    // page's address.
    auto bump = [revision = m_storyRevision](const auto&) { ++*revision; };
    m_storyObservations.push_back(model.storage().storageStory().observe(bump));
    m_storyObservations.push_back(model.storage().capacityHistory().observe(bump));
    // The story is shown per volume, so a change of the selected volume outdates it even when the
    // checkpoints stay the same.
    m_storyObservations.push_back(model.volume().selectedVolume().observe(bump));
}

void TessikStoragePages::makeRoom(std::int64_t goalBytes) {
    m_model.scan().setRequestedMakeRoomTargetBytes(clampedGoal(goalBytes));
    m_model.navigation().setSection(AppSection::makeRoom);
}

std::vector<ScanCandidate> TessikStoragePages::defaultSelection() const {
    return m_model.selection().recommendedCleanupCandidates();
}

// Stops at the first checkpoint of the selected volume, without building the filtered list.
bool TessikStoragePages::hasStorageStoryForSelectedVolume() const {
    const std::string& volume = m_model.volume().selectedVolume().value().id;
    const auto& story = m_model.storage().storageStory().value();
    return std::any_of(story.begin(), story.end(),
                       [&](const StorageStoryCheckpoint& c) { return c.volumeID == volume; });
}

void TessikStoragePages::openLocalDataSettings() {
    m_model.navigation().setSettingsPane(SettingsPane::localData);
    m_model.navigation().setSection(AppSection::settings);
}

Observation TessikStoragePages::observeChanges(std::function<void()> changed) const {
    // Every value the Overview reads; one Observation ends them all.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto tell = [shared](const auto&) { (*shared)(); };
    auto observations = std::make_shared<std::vector<Observation>>();
    const TessikModel& m = m_model;
    observations->push_back(m.settings().changes().observe(tell));
    observations->push_back(m.volume().selectedVolume().observe(tell));
    observations->push_back(m.scan().snapshot().observe(tell));
    observations->push_back(m.storage().storageStory().observe(tell));
    observations->push_back(m.storage().capacityHistory().observe(tell));
    observations->push_back(m.receipts().history().observe(tell));
    observations->push_back(m.activity().isScanning().observe(tell));
    observations->push_back(m.selection().selectedCandidateIDs().observe(tell));
    observations->push_back(m.navigation().exploreFocusPath().observe(tell));
    observations->push_back(m.storage().storageStoryLoadError().observe(tell));
    observations->push_back(m.navigation().historySurface().observe(tell));
    // The returned Observation holds the vector, so the subscriptions live until it ends and are
    // cleared together then.
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik
