/*
 * Handles what the person does on the Story page: each handler either changes m_state and bumps a
 * counter through publishState, or passes the request to the model. The counter only tells
 * observers that the last presentation is out of date; present() then rebuilds everything from the
 * model, the state and the disk. Rows can be older than the disk they describe, so the handlers
 * that act on a row's item probe its path again before they use it.
 */
#include "storage/StoryPage.h"

#include <algorithm>

#include "platform/Workspace.h"
#include "storage/FileProbe.h"
#include "storage/StoryPort.h"

namespace dravik {

StoryPage::StoryPage(std::shared_ptr<StoryPort> model, Workspace& workspace, const FileProbe& probe,
                     std::string home, std::optional<std::string> rewoundTo)
    : m_model(std::move(model)), m_workspace(workspace), m_probe(probe), m_home(std::move(home)) {
    m_state.selectedPointID = std::move(rewoundTo);
    // Read through m_model, since the constructor argument has been moved from by now. changed()
    // compares later volumes with this one.
    m_volumeID = m_model->selectedVolume().id;
}

StoryPagePresentation StoryPage::present() {
    return presentStoryPage(*m_model, m_state, m_model->storyFolderArchive(), m_probe, m_home);
}

// Only the fact that the number moved matters; observeState drops the value before it calls the
// observer.
void StoryPage::publishState() { m_stateChanges.set(m_stateChanges.value() + 1); }

void StoryPage::scan() {
    if (!m_model->validateSelectedVolumeForRead()) return;
    m_model->beginManualScan();
}

void StoryPage::stopScan() { m_model->stopScan(); }

void StoryPage::openSettings() { m_model->openLocalDataSettings(); }

void StoryPage::updateMap() { m_model->updateStorageStoryMap(DiskScanPace::foreground()); }

void StoryPage::makeRoom(std::int64_t targetBytes) {
    // The target is stored before the section switches, so it is already in place when that
    // section opens.
    m_model->setRequestedMakeRoomTargetBytes(
        std::clamp(targetBytes, StoryPageLimits::kMakeRoomMinimum, StoryPageLimits::kMakeRoomMaximum));
    m_model->setSection(AppSection::makeRoom);
}

void StoryPage::select(std::optional<std::string> pointID) {
    if (m_state.selectedPointID == pointID) return;
    m_state.selectedPointID = std::move(pointID);
    publishState();
}

// There is no early return for an unchanged range: choosing the same range again still drops the
// selected point.
void StoryPage::setRange(StoryTimelineRange range) {
    m_state.timelineRange = range;
    m_state.selectedPointID.reset();
    publishState();
}

void StoryPage::setScope(StoryChangeScope scope) {
    if (m_state.changeScope == scope) return;
    m_state.changeScope = scope;
    publishState();
}

void StoryPage::toggleShowMore() {
    m_state.showsAllDomainChanges = !m_state.showsAllDomainChanges;
    publishState();
}

void StoryPage::openCleanup() { m_model->setSection(AppSection::clean); }

std::vector<ScanCandidate> StoryPage::stillOnDisk(const std::vector<ScanCandidate>& candidates) const {
    std::vector<ScanCandidate> out;
    for (const auto& candidate : candidates)
        if (m_probe.exists(candidate.path)) out.push_back(candidate);
    return out;
}

void StoryPage::addSafe(const std::vector<ScanCandidate>& candidates) {
    const std::vector<ScanCandidate> present = stillOnDisk(candidates);
    if (!present.empty()) m_model->setInCleanup(present, true);
}

void StoryPage::reveal(const std::string& path) {
    // The row was drawn earlier; the item may have gone since.
    if (path.empty() || path.front() != '/' || !m_probe.exists(path)) {
        publishState();
        return;
    }
    m_workspace.reveal({path});
}

void StoryPage::openInExplore(const std::string& path) {
    m_model->setExploreFocusPath(path);
    m_model->setSection(AppSection::explore);
}

// The first three actions return early because they need no shared check: reveal probes the path
// itself, addSafe filters candidate by candidate, and openCleanup touches no item.
void StoryPage::perform(StoryRowAction action, const StoryChangeRowPresentation& row) {
    switch (action) {
        case StoryRowAction::reveal: reveal(row.path); return;
        case StoryRowAction::openCleanup: openCleanup(); return;
        case StoryRowAction::addSafe: addSafe(row.safeCandidates); return;
        case StoryRowAction::openInExplore:
        case StoryRowAction::removeFromCleanup:
        case StoryRowAction::pickForCleanup: break;
    }
    // Menu items of an item that vanished since the row was drawn do
    // nothing but redraw the row as gone.
    if (!m_probe.exists(row.path)) {
        publishState();
        return;
    }
    if (action == StoryRowAction::openInExplore) {
        openInExplore(row.path);
    } else if (action == StoryRowAction::removeFromCleanup) {
        // Removes the candidate captured when the row was built, so nothing is looked up by path
        // here.
        if (row.inCleanup) m_model->setInCleanup({*row.inCleanup}, false);
    } else if (!row.isElsewhere && m_model->canPickForCleanup(row.path)) {
        m_model->pickForCleanup(row.path);
    }
}

void StoryPage::shown(Date now) { m_model->updateStorageStoryMapIfStale(now); }

// Publishes even if no map update starts, since files may have vanished while the page was
// inactive and rows probe the disk when presented.
void StoryPage::becameActive(Date now) {
    ++m_state.diskCheck;
    publishState();
    m_model->updateStorageStoryMapIfStale(now);
}

void StoryPage::changed() {
    const std::string volume = m_model->selectedVolume().id;
    // Model publications that leave the volume alone must not clear the selection.
    if (volume == m_volumeID) return;
    m_volumeID = volume;
    if (m_state.selectedPointID) {
        m_state.selectedPointID.reset();
        publishState();
    }
}

}  // namespace dravik
