#pragma once

// The two places partitioning keeps files: the conversion record and the
// partition tables saved before a disk is changed. Asking for a path
// creates nothing; whoever writes a file creates its folders.

#include <string>

#include "platform/Clock.h"

namespace dravik::PartitioningPaths {

// <application support>/Partitioning/conversion.json
std::string conversionURL();

// <folder>/partition-table-<name>-<seconds>.json, with the clock's time in
// whole seconds since 1970 (the fraction dropped).
std::string snapshotURL(const std::string& name, const std::string& folder, Clock& clock = Clock::system());

}  // namespace dravik::PartitioningPaths
