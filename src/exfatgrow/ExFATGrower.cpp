#include "exfatgrow/ExFATGrower.h"

#include "exfatgrow/GrowError.h"

namespace dravik {

// A stand-in until the resizer's grow lands: it refuses before it opens or
// writes anything.
ExFATGrowOutcome ExFATGrower::grow(const std::string&, const std::string&, const OpenDisk&, const Confirm&,
                                   const Progress&) {
    throw GrowError("Growing exFAT isn’t available yet.");
}

// A stand-in until the resizer's shrink lands, refusing like grow's.
ExFATGrowOutcome ExFATGrower::shrinkFront(const std::string&, std::uint64_t, const std::string&, const OpenDisk&,
                                          const Moved&, const Progress&) {
    throw GrowError("Shrinking exFAT isn’t available yet.");
}

}  // namespace dravik
