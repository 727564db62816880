#include "health/DriveHealth.h"

namespace dravik {

DriveHealth DriveHealth::unreported() { return DriveHealth{Status::unreported}; }

}  // namespace dravik
