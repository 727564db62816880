#include "model/TessikStoragePages.h"

#include <algorithm>

namespace dravik {

TessikStoragePages::TessikStoragePages(TessikModel& model) : m_model(model) {
    auto bump = [revision = m_storyRevision](const auto&) { ++*revision; };
    m_storyObservations.push_back(model.storageStory().observe(bump));
    m_storyObservations.push_back(model.capacityHistory().observe(bump));
    m_storyObservations.push_back(model.selectedVolume().observe(bump));
}

void TessikStoragePages::makeRoom(std::int64_t goalBytes) {
    m_model.setRequestedMakeRoomTargetBytes(clampedGoal(goalBytes));
    m_model.setSection(AppSection::makeRoom);
}

std::vector<ScanCandidate> TessikStoragePages::defaultSelection() const {
    return m_model.recommendedCleanupCandidates();
}

bool TessikStoragePages::hasStorageStoryForSelectedVolume() const {
    const std::string& volume = m_model.selectedVolume().value().id;
    const auto& story = m_model.storageStory().value();
    return std::any_of(story.begin(), story.end(),
                       [&](const StorageStoryCheckpoint& c) { return c.volumeID == volume; });
}

void TessikStoragePages::openLocalDataSettings() {
    m_model.setSettingsPane(SettingsPane::localData);
    m_model.setSection(AppSection::settings);
}

Observation TessikStoragePages::observeChanges(std::function<void()> changed) const {
    // Every value the Overview reads; one Observation ends them all.
    auto shared = std::make_shared<std::function<void()>>(std::move(changed));
    auto tell = [shared](const auto&) { (*shared)(); };
    auto observations = std::make_shared<std::vector<Observation>>();
    const TessikModel& m = m_model;
    observations->push_back(m.changes().observe(tell));
    observations->push_back(m.selectedVolume().observe(tell));
    observations->push_back(m.snapshot().observe(tell));
    observations->push_back(m.storageStory().observe(tell));
    observations->push_back(m.capacityHistory().observe(tell));
    observations->push_back(m.history().observe(tell));
    observations->push_back(m.isScanning().observe(tell));
    observations->push_back(m.selectedCandidateIDs().observe(tell));
    observations->push_back(m.exploreFocusPath().observe(tell));
    observations->push_back(m.storageStoryLoadError().observe(tell));
    observations->push_back(m.historySurface().observe(tell));
    return Observation([observations] { observations->clear(); });
}

}  // namespace dravik
