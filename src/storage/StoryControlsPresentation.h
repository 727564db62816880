#pragma once

#include <optional>
#include <string>

#include "design/TXColor.h"
#include "platform/Date.h"

namespace dravik {

// The small controls the Story page shares: the control that starts or
// shows a map read, the notice that the newest map is older than the
// selected point, and the timeline's step buttons.

struct StoryMapUpdateControlPresentation {
    // While a map is being read: the progress label and no button.
    bool showsProgress = false;
    std::string progressTitle = "Updating map";
    std::string buttonTitle;
    std::string buttonSymbol = "arrow.clockwise";
    bool buttonEnabled = true;
    std::string help = "Map the disk again. Only folders that changed are read.";
    bool operator==(const StoryMapUpdateControlPresentation&) const = default;
};
StoryMapUpdateControlPresentation storyMapUpdateControl(bool isScanning, const std::string& title, bool isDisabled);

struct StaleMapNoticePresentation {
    std::string symbol = "clock.arrow.circlepath";
    std::string title;    // "Your last map is from <date>"
    std::string message;  // the change, then what happens next
    TXColor tint = TXColor::accent;
    // "Update map", only when no map is being read and an update is possible.
    std::optional<std::string> actionTitle;
    bool operator==(const StaleMapNoticePresentation&) const = default;
};
StaleMapNoticePresentation staleMapNotice(bool isScanning, Date mapDate, const std::string& change, bool canUpdate);

namespace StoryStepButtonLayout {
inline constexpr double side = 28;
inline constexpr double symbolSize = 12;
inline constexpr double fillOpacity = 0.7;
inline constexpr double ringOpacity = 0.5;
inline constexpr double ringWidth = 0.7;
}  // namespace StoryStepButtonLayout
// 0.35 while disabled, else 1.
double storyStepButtonOpacity(bool isDisabled);

namespace StoryChipLayout {
inline constexpr double horizontalPadding = 9;
inline constexpr double verticalPadding = 4;
inline constexpr double symbolSpacing = 4;
}  // namespace StoryChipLayout

}  // namespace dravik
