#pragma once

#include <optional>
#include <string>

#include "platform/Date.h"
#include "settings/AvailableRelease.h"

namespace dravik {

// The update rows of the About card: the version with its status and
// "Check for Updates…", the newest release while one is known (also after
// its notice was closed), and the automatic-check switch.
struct UpdateRowsPresentation {
    struct ReleaseBlock {
        AvailableRelease release;
        std::string text = "Update opens its download page, where you get the new version. Your settings and history are kept.";
        std::string updateTitle = "Update";
        bool updateEnabled = false;
        std::string whatsNewTitle = "What’s new";
    };

    std::string status;
    std::string checkTitle = "Check for Updates…";
    bool checkEnabled = false;
    std::optional<ReleaseBlock> release;
    std::string automaticTitle = "Check for updates automatically";
    std::string automaticDetail;
    bool checksAutomatically = false;

    // `server`: the update server's name; none when no feed is set up.
    static UpdateRowsPresentation present(const std::optional<AvailableRelease>& latest,
                                          const std::optional<Date>& lastCheckedAt, bool canCheck,
                                          bool checksAutomatically, const std::optional<std::string>& server, Date now);
};

}  // namespace dravik
