/*
 * Derives a volume's id from the best identity the system offers, and recognises the ids that are
 * mere placeholders.
 */
#include "cleanup/StorageVolumeIdentity.h"

#include "core/PathRules.h"

namespace dravik::StorageVolumeIdentity {

std::string current(const std::string& path, const VolumeInfoProvider& provider) {
    VolumeIdentityValues values = provider.identityValues(path);
    if (values.uuid) return *values.uuid;
    if (values.volumeIdentifier) return "volume:" + *values.volumeIdentifier;
    return std::string(PathRules::standardizeFromRoot(path) == "/" ? kStartupVolume : kHomeVolume);
}

bool isFallback(std::string_view id) {
    // The prefix is 12 characters, "home-volume" plus the colon; `substr` shortens itself for a
    // shorter id.
    return id == kHomeVolume || id == kStartupVolume || id.substr(0, kHomeVolume.size() + 1) == "home-volume:";
}

}  // namespace dravik::StorageVolumeIdentity
