/*
 * Answers the Partitioning page's questions about the selected volume from the central model,
 * copying its id and mount path afresh on each call and passing changes on without their value.
 */
#include "screens/partitioning/SelectedVolumeModelAdapter.h"

#include "model/TessikModel.h"

namespace dravik {

SelectedVolumePort::Volume SelectedVolumeModelAdapter::current() const {
    const StorageVolume& volume = *m_model->volume().selectedVolume();
    return {volume.id, volume.mountPath};
}

Observation SelectedVolumeModelAdapter::observe(std::function<void()> changed) const {
    return m_model->volume().selectedVolume().observe([changed = std::move(changed)](const StorageVolume&) { changed(); });
}

}  // namespace dravik
