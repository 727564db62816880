#pragma once

#include <optional>
#include <string>

#include "compression/CompressionRecords.h"
#include "containers/ContainerStorageModel.h"
#include "model/CleanupActivity.h"
#include "settings/AvailableRelease.h"
#include "settings/UpdateNotice.h"

namespace dravik {

// The banner above every page that announces a newer release.
struct UpdateNoticePresentation {
    std::string title;  // "Dravik 2.4 is available" (no full stop)
    std::string text = "Update opens its download page, where you get the new version. Your settings and history are kept.";
    std::string updateTitle = "Update";
    std::string updateHelp = "Opens the download page of this version";
    bool updateEnabled = false;
    std::string whatsNewTitle = "What’s new";
    std::string closeLabel = "Close update notice";
    std::string closeHelp = "Hide until Dravik next opens";

    static UpdateNoticePresentation present(const AvailableRelease& release, bool canCheck);
};

// What keeps the notice away, read from the model and its neighbours:
// estimating a compression, reading containers and starting or stopping an
// engine allow it; compressing, uncompressing and cleaning containers do not.
UpdateNoticeBusy updateNoticeBusy(bool showingOnboarding, CleanupActivity cleanupActivity, bool maintainWorking,
                                  CompressionPhase compression, std::optional<ContainerStorageModel::Work> containers);

}  // namespace dravik
