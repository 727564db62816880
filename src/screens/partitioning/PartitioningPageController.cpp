/*
 * Stands between the partitioning model and the page: model publications become redraws, clicks
 * become model calls. The constructor takes the first snapshot and then subscribes. A new disk
 * list goes through disksPublished(), which stores it, updates the tab order and closes a sheet
 * that lost its item before it notifies. present() reads the model afresh on each call and adds
 * only the tab order kept here.
 */
#include "screens/partitioning/PartitioningPageController.h"

#include <stdexcept>

#include "screens/partitioning/DiskLabels.h"

namespace dravik {

PartitioningPageController::PartitioningPageController(Dependencies d, std::function<void()> changed)
    : m_model(std::move(d.partitioning)),
      m_selectedVolume(std::move(d.selectedVolume)),
      m_changed(std::move(changed)),
      m_alive(std::make_shared<PartitioningPageController*>(this)) {
    if (!m_model) throw std::invalid_argument("PartitioningPageController: no partitioning model");
    // The snapshots are taken before the observers are attached, so a publication equal to what is
    // already known causes no redraw.
    m_lastDisks = *m_model->disks();
    m_diskOrder = stableDiskOrder({}, m_lastDisks);
    m_lastPhase = pagePhase(*m_model->conversionPhase());
    // Only what the page shows: the card follows the run's progress, the
    // check and the power on its own, and the sheets on theirs.
    m_observations.push_back(m_model->disks().observe([this](const std::vector<DiskLayout>& disks) { disksPublished(disks); }));
    // Ignores the published value: present() reads every value again, so one generic callback
    // serves observables of different types.
    const auto redraw = [this](const auto&) { notify(); };
    m_observations.push_back(m_model->hasLoaded().observe(redraw));
    m_observations.push_back(m_model->selectedDiskID().observe(redraw));
    m_observations.push_back(m_model->selectedSegmentID().observe(redraw));
    m_observations.push_back(m_model->working().observe(redraw));
    m_observations.push_back(m_model->error().observe(redraw));
    m_observations.push_back(m_model->disconnected().observe(redraw));
    m_observations.push_back(m_model->job().observe(redraw));
    m_observations.push_back(m_model->conversionPhase().observe([this](const auto& phase) {
        const PagePhase next = pagePhase(phase);
        if (next == m_lastPhase) return;
        m_lastPhase = next;
        notify();
    }));
    if (m_selectedVolume) {
        m_volumeID = m_selectedVolume->current().id;
        m_observations.push_back(m_selectedVolume->observe([this] { selectedVolumeChanged(); }));
    }
    // Refreshes started by the watchers are not the page's: they run to
    // their end after it went, and the model publishes only the newest.
    const auto refresh = [model = m_model] { model->refresh(); };
    if (d.watchMounts) m_mounts = d.watchMounts(refresh);
    if (d.watchBlockDevices) m_blockDevices = d.watchBlockDevices(refresh);
}

// Members are destroyed in reverse order of declaration, so the watchers and observations go while
// the state their callbacks use still exists.
PartitioningPageController::~PartitioningPageController() = default;

void PartitioningPageController::notify() const {
    if (m_changed) m_changed();
}

void PartitioningPageController::shown() {
    std::weak_ptr<PartitioningPageController*> alive = m_alive;
    m_model->refresh([alive] {
        const auto self = alive.lock();
        if (!self) return;  // the page went away before the disks were read
        // The shared pointer owns a pointer to the controller, not the controller itself, so
        // holding `self` does not keep the page alive. That is enough because everything runs on
        // the main thread. The selected volume is read here, so a choice made during the reading
        // counts.
        PartitioningPageController& page = **self;
        if (page.m_selectedVolume) page.m_model->show(page.m_selectedVolume->current().mountPath);
    });
}

void PartitioningPageController::selectedVolumeChanged() {
    const SelectedVolumePort::Volume volume = m_selectedVolume->current();
    // Only the id decides: the same volume under another mount path does not move the page.
    if (volume.id == m_volumeID) return;
    m_volumeID = volume.id;
    m_model->show(volume.mountPath);
}

void PartitioningPageController::disksPublished(const std::vector<DiskLayout>& disks) {
    if (disks == m_lastDisks) return;
    m_lastDisks = disks;
    m_diskOrder = stableDiskOrder(m_diskOrder, disks);
    if (m_sheet && !m_sheet->isPresent(disks)) {
        // A check the convert sheet started goes with it.
        if (m_sheet->as<PartitionSheet::Convert>()) m_model->cancelCheck();
        m_sheet.reset();
    }
    notify();
}

PartitioningPagePresentation PartitioningPageController::present() const {
    PartitioningPageInputs inputs = PartitioningPageInputs::read(*m_model);
    inputs.diskOrder = m_diskOrder;
    return presentPartitioningPage(inputs);
}

void PartitioningPageController::perform(const PartitionCommand& command) {
    // The flag is the one set when the command was built, so a command drawn as disabled does
    // nothing even if it is sent here.
    if (!command.isEnabled) return;
    if (const auto* sheet = std::get_if<PartitionSheet>(&command.does))
        open(*sheet);
    else
        m_model->perform(std::get<PartitionAction>(command.does));
}

void PartitioningPageController::selectSegment(const std::string& id) { m_model->setSelectedSegmentID(id); }

void PartitioningPageController::selectDisk(const std::string& id) {
    if (m_model->isBusy()) return;  // the picker is disabled meanwhile
    m_model->selectDisk(id);
}

void PartitioningPageController::open(PartitionSheet sheet) {
    m_sheet = std::move(sheet);
    notify();
}

void PartitioningPageController::closeSheet() {
    if (!m_sheet) return;
    m_sheet.reset();
    notify();
}

std::optional<std::string> PartitioningPageController::alertToPresent() {
    if (m_alertShown || !*m_model->error()) return std::nullopt;
    m_alertShown = *m_model->error();
    return m_alertShown;
}

void PartitioningPageController::alertDismissed() {
    if (!m_alertShown) return;
    // If "A" is on show and the model has since failed with "B", the texts differ, "B" stays in
    // the model, and the notify() below lets the page fetch it.
    if (*m_model->error() == m_alertShown) m_model->clearError();
    // Must come before notify(), since alertToPresent() returns nothing while a text is held here.
    m_alertShown.reset();
    notify();
}

}  // namespace dravik
