#pragma once

#include "core/AppPreferences.h"
#include "model/ScanSelectionPolicy.h"

namespace dravik::ScanExclusions {

// Whether a candidate found before an exclusion was added now falls under
// one: its category, its extension (lower case) or a folder that contains
// it or lies inside it. Reads the settings once, here; the test keeps that
// copy. Application exclusions are the scanner's business, not this test's.
ScanSelectionPolicy::ExclusionTest sinceScanTest(const AppPreferences& preferences);

}  // namespace dravik::ScanExclusions
