#pragma once

#include <string>
#include <vector>

#include "containers/LeftoverDiskRemoval.h"

namespace dravik {

// The sheet that asks before the disk images of an engine that is no
// longer installed go to the Trash.
struct LeftoverDiskReviewPresentation {
    static constexpr double kWidth = 560;
    static constexpr const char* kCloseLabel = "Close leftover disk review";
    static constexpr const char* kCancel = "Cancel";
    static constexpr const char* kIcon = "trash";
    static constexpr const char* kDiskSymbol = "externaldrive";

    struct Row {
        std::string path;  // also the row's identity
        std::string fileName;
        std::string folder;  // "~" for the home folder, "~/…" inside it
        std::string size;
        bool operator==(const Row&) const = default;
    };

    std::string title;
    std::string subtitle;
    std::vector<Row> rows;
    std::string paragraph;
    std::string confirmTitle = "Move to Trash";
    // Off while container work shows its status: the model would drop the
    // request without a word and leave the sheet open.
    bool confirmEnabled = true;

    // `home`: the person's home folder, standardized.
    static LeftoverDiskReviewPresentation make(const LeftoverDiskRemoval& plan, const std::string& home,
                                               bool statusShows);
    bool operator==(const LeftoverDiskReviewPresentation&) const = default;
};

}  // namespace dravik
