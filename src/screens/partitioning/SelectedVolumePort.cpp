/*
 * Reads the selected volume out of the central model as an id and a mount path, and turns its
 * publications into a callback that takes no argument.
 */
#include "screens/partitioning/SelectedVolumePort.h"

#include "model/TessikModel.h"

namespace dravik {

SelectedVolumePort::Volume TessikSelectedVolume::current() const {
    const StorageVolume& volume = *m_model->volume().selectedVolume();
    return {volume.id, volume.mountPath};
}

Observation TessikSelectedVolume::observe(std::function<void()> changed) const {
    return m_model->volume().selectedVolume().observe([changed = std::move(changed)](const StorageVolume&) { changed(); });
}

}  // namespace dravik
