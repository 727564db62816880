#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/ScanAccessAdvice.h"
#include "core/ScanSnapshot.h"
#include "design/TXColor.h"

namespace dravik {

// The Clean screen's one-line banner: a tinted symbol, a title with a
// quieter detail, and at most one link at the end.
struct CleanupStatusRowPresentation {
    std::string symbol;
    std::string title;
    std::string detail;
    TXColor tint = TXColor::review;
    std::optional<std::string> actionTitle;
    std::function<void()> action;

    // A link shows only with both its title and its action.
    bool showsButton() const { return actionTitle.has_value() && static_cast<bool>(action); }
    // The separator between the title and the detail.
    static constexpr const char* kSeparator = "  ·  ";
};

// What the unscanned-locations notice's link does.
enum class UnscannedNoticeAction { none, review, relaunch, scanAgain };

struct UnscannedNoticePresentation {
    std::string symbol;
    std::string title;
    std::string detail;
    TXColor tint = TXColor::review;
    std::optional<std::string> actionTitle;
    UnscannedNoticeAction action = UnscannedNoticeAction::none;

    bool operator==(const UnscannedNoticePresentation&) const = default;
};

// The notice for `snapshot` under `advice` (none before the first answer:
// the caller's detail and no link).
UnscannedNoticePresentation presentUnscannedNotice(const ScanSnapshot& snapshot,
                                                   const std::optional<ScanAccessAdvice>& advice,
                                                   const std::string& detail, const std::string& scanAgainTitle);

}  // namespace dravik
