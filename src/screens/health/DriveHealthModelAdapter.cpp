/*
 * Feeds the drive health page from two models with different lifetimes. Disks and loading state
 * come from the partitioning model, which is held strongly; readings, the alert preference and
 * navigation come from the central model, which is locked anew in each call that needs it.
 */
#include "screens/health/DriveHealthModelAdapter.h"

#include <stdexcept>

#include "health/DriveHealthMonitor.h"
#include "model/TessikModel.h"
#include "partitioning/PartitioningModel.h"

namespace dravik {

DriveHealthModelAdapter::DriveHealthModelAdapter(std::weak_ptr<TessikModel> model,
                                             std::shared_ptr<PartitioningModel> partitioning)
    : m_model(std::move(model)), m_partitioning(std::move(partitioning)) {
    // Only this pointer is checked, because the central model may be gone at any time and each use
    // below allows for that.
    if (!m_partitioning) throw std::invalid_argument("the Drive Health page needs the partitioning model");
}

const std::vector<DiskLayout>& DriveHealthModelAdapter::disks() const { return m_partitioning->disks().value(); }

bool DriveHealthModelAdapter::hasLoaded() const { return m_partitioning->hasLoaded().value(); }

void DriveHealthModelAdapter::refresh() { m_partitioning->refresh(); }

std::vector<DriveHealthReading> DriveHealthModelAdapter::readings(const DiskLayout& disk) const {
    const auto model = m_model.lock();
    if (!model) return {};
    // Readings are looked up by an id derived from the disk's health data, name and size, not by
    // its layout id.
    return model->driveHealth().readings(disk.health.driveID(disk.name, disk.size));
}

bool DriveHealthModelAdapter::alerts() const {
    const auto model = m_model.lock();
    return model && model->settings().preferences().driveHealthAlerts;
}

void DriveHealthModelAdapter::setAlerts(bool on) {
    if (const auto model = m_model.lock())
        model->settings().editPreferences([on](AppPreferences& preferences) { preferences.driveHealthAlerts = on; });
}

void DriveHealthModelAdapter::openLoginSettings() {
    const auto model = m_model.lock();
    if (!model) return;
    // The pane first, so the page opens on it.
    model->navigation().setSettingsPane(SettingsPane::general);
    model->navigation().setSection(AppSection::settings);
}

// Gives three observations, or just the partitioning one when the central model is already gone.
// Each holds its own copy of the callback.
std::vector<Observation> DriveHealthModelAdapter::observe(std::function<void()> changed) {
    std::vector<Observation> observations;
    observations.push_back(m_partitioning->observeChanges(changed));
    if (const auto model = m_model.lock()) {
        observations.push_back(model->settings().changes().observe([changed](std::uint64_t) { changed(); }));
        observations.push_back(
            model->driveHealth().history().observe([changed](const std::vector<DriveHealthReading>&) { changed(); }));
    }
    return observations;
}

}  // namespace dravik
