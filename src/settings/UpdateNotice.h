#pragma once

#include <optional>

#include "settings/AvailableRelease.h"

namespace dravik {

// What keeps the update notice away: whatever the person is in the middle of.
struct UpdateNoticeBusy {
    bool showingOnboarding = false;
    bool cleanupActivityRunning = false;  // preparing, executing, restoring, purging, emptying the Trash
    bool maintainWorking = false;
    bool compressingOrUncompressing = false;  // estimating allows the notice
    bool containersCleaning = false;          // reading or starting allows the notice
};

// The release the notice shows: the checker's notice while nothing keeps it away.
inline std::optional<AvailableRelease> visibleRelease(const std::optional<AvailableRelease>& notice,
                                                      const UpdateNoticeBusy& busy) {
    if (busy.showingOnboarding || busy.cleanupActivityRunning || busy.maintainWorking ||
        busy.compressingOrUncompressing || busy.containersCleaning)
        return std::nullopt;
    return notice;
}

}  // namespace dravik
