#pragma once

#include "diskmap/DiskMapSession.h"
#include "storage/StorageAreaContext.h"

namespace dravik {

// Gives a map session the storage rules: the scans it starts sum their
// finished maps into Story domains and Overview areas, and its workers build
// the Overview inventory of every new map content. Call it on the
// dependencies before the session is created (and before binding a
// reusable source to their scan environment).
void installStorageRules(DiskMapSession::Dependencies& dependencies,
                         const StorageAreaContext& context = StorageAreaContext::current());

}  // namespace dravik
