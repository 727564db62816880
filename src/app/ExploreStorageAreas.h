#pragma once

#include <functional>

#include "design/Appearance.h"
#include "diskmap/ExploreStorageArea.h"
#include "storage/StorageAreaContext.h"

namespace dravik {

// The storage area of a path on the map, by the Overview's rules, for the
// Explore page's largest items: the area's label ("Downloads · Personal
// files") and its colour in the appearance `appearance` gives when a row is
// presented. Only an absolute path has an area. Any thread may call the
// function it returns.
DescribeStorageArea exploreStorageAreas(StorageAreaContext context, std::function<Appearance()> appearance);

}  // namespace dravik
