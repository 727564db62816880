#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace dravik {

namespace HeldFileScan {

// The devices whose held files count for a volume: that of `mountPath` and,
// for the startup volume, that of its data volume. A path that cannot be
// examined adds nothing, so the set may be empty.
std::set<std::uint64_t> devices(const std::string& mountPath, bool isStartup);

}  // namespace HeldFileScan
}  // namespace dravik
