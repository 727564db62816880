#pragma once

// What the "Open at login" row of Settings and the link of Drive Health
// show, from the login item's status and last failure. No Qt.

#include <optional>
#include <string>

#include "design/TXColor.h"
#include "platform/LoginItemService.h"

namespace dravik {

class LoginItem;

struct OpenAtLoginRowPresentation {
    std::string title = "Open at login";
    std::string detail;
    TXColor detailColor = TXColor::secondary;
    // "Open Login Items", only while the desktop has the entry turned off.
    bool showsOpenLoginItems = false;
    std::string openLoginItemsTitle = "Open Login Items";
    bool isOn = false;
    // The switch's own label: hidden, read by assistive technologies.
    std::string switchAccessibilityLabel = "Open at login";
};

struct OpenAtLoginLinkPresentation {
    bool isVisible = false;
    std::string title = "Turn on Open at login in Settings";
};

OpenAtLoginRowPresentation presentOpenAtLoginRow(LoginItemStatus status, const std::optional<std::string>& failure);
OpenAtLoginRowPresentation presentOpenAtLoginRow(const LoginItem& item);
OpenAtLoginLinkPresentation presentOpenAtLoginLink(LoginItemStatus status);
OpenAtLoginLinkPresentation presentOpenAtLoginLink(const LoginItem& item);

}  // namespace dravik
