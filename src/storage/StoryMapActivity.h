#pragma once

#include <optional>

#include "core/DiskMapScanProgress.h"
#include "core/Observable.h"
#include "diskmap/DiskMapSession.h"

namespace dravik {

// What the Story's map controls observe of a storage-map session: whether a
// map is being read and how far it got. Holds references: the session (or
// whoever owns the two values) outlives every control made from it.
struct StoryMapActivity {
    const Observable<bool>& isScanning;
    const Observable<std::optional<DiskMapScanProgress>>& mappingProgress;

    static StoryMapActivity of(const DiskMapSession& session) {
        return {session.isScanning(), session.mappingProgress()};
    }
};

}  // namespace dravik
