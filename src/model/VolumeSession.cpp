/*
 * Builds the starting state of a volume's session: of() sets the empty scan, the volume id and the
 * services, and leaves everything else at its defaults.
 */
#include "model/VolumeSession.h"

namespace dravik {

ScanSnapshot VolumeSession::emptyScan(const StorageVolume& volume) {
    ScanSnapshot s;
    // A new id on each call, so two empty scans of one volume stay distinct.
    s.id = Uuid::random();
    s.startedAt = Date::distantPast();
    s.completedAt = Date::distantPast();
    s.status = ScanStatus::neverScanned;
    s.storage = StorageSnapshot{volume.total, volume.available};
    s.volumeID = volume.id;
    s.volumeName = volume.name;
    if (!volume.isStartup) s.volumeRootPath = volume.mountPath;
    return s;
}

VolumeSession VolumeSession::of(const StorageVolume& volume, VolumeServices services) {
    VolumeSession session;
    session.published.snapshot = emptyScan(volume);
    session.bookkeeping.scanVolumeID = volume.id;
    session.bookkeeping.services = std::move(services);
    return session;
}

}  // namespace dravik
