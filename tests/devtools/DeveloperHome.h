#pragma once

#include "FixtureHome.h"
#include "devtools/DeveloperToolScanner.h"

namespace dravik::test {

// A fixture home whose scans ask the real developer tools.
struct DeveloperHome : FixtureHome {
    DeveloperHome() { useDeveloperTools(DeveloperToolScanner::shared()); }
};

}  // namespace dravik::test
