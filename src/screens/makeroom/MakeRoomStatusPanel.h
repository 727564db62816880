#pragma once

#include <optional>
#include <string>

#include "design/TXColor.h"
#include "screens/makeroom/MakeRoomAction.h"

namespace dravik {

// A tinted panel with a symbol, a title, a message and an optional button.
struct MakeRoomStatusPanel {
    std::string systemImage;
    std::string title;
    std::string message;
    TXColor tint = TXColor::accent;
    std::optional<std::string> actionTitle;
    std::optional<std::string> actionImage;
    bool prominent = false;
    std::optional<MakeRoomAction> action;

    // The button shows only with both a title and an action.
    bool showsButton() const { return actionTitle.has_value() && action.has_value(); }
    bool operator==(const MakeRoomStatusPanel&) const = default;
};

}  // namespace dravik
