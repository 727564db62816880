#pragma once

#include <string>
#include <string_view>

#include "platform/VolumeInfoProvider.h"

namespace dravik {

// The identifier of the volume that holds a path, by the catalog's rules, so
// that saved scans, receipts and checks before a cleanup can tell whether a
// volume is still the one they recorded. Reads the system at each call.
namespace StorageVolumeIdentity {

inline constexpr std::string_view kStartupVolume = "startup-volume";
inline constexpr std::string_view kHomeVolume = "home-volume";

// The UUID (not trimmed) when there is one; else "volume:" and the volume
// identifier; else "startup-volume" for "/" and "home-volume" for any other
// path. Never fails.
std::string current(const std::string& path, const VolumeInfoProvider& provider = VolumeInfoProvider::system());

// Whether `id` is one of the fallbacks used when the system gives no identity
// ("startup-volume", "home-volume", "home-volume:<path>"); such ids do not
// prove that a volume is the one recorded.
bool isFallback(std::string_view id);

}  // namespace StorageVolumeIdentity
}  // namespace dravik
