/*
 * Derives the settings row and the link from the login item's status, and for the row also its
 * last failure. The overloads taking a LoginItem read its current values and pass them on.
 */
#include "app/login/OpenAtLoginPresentation.h"

#include "app/LoginItem.h"

namespace dravik {
namespace {

// An entry waiting for approval counts as on, so the switch stays on and the link stays hidden
// while the row offers to open the login items.
bool isOn(LoginItemStatus status) {
    return status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval;
}

}  // namespace

OpenAtLoginRowPresentation presentOpenAtLoginRow(LoginItemStatus status, const std::optional<std::string>& failure) {
    OpenAtLoginRowPresentation row;
    row.detail = LoginItem::detail(status, failure);
    row.detailColor = failure ? TXColor::review : TXColor::secondary;
    row.showsOpenLoginItems = status == LoginItemStatus::requiresApproval;
    row.isOn = isOn(status);
    return row;
}

OpenAtLoginRowPresentation presentOpenAtLoginRow(const LoginItem& item) {
    return presentOpenAtLoginRow(item.status().value(), item.failure().value());
}

OpenAtLoginLinkPresentation presentOpenAtLoginLink(LoginItemStatus status) {
    OpenAtLoginLinkPresentation link;
    link.isVisible = !isOn(status);
    return link;
}

OpenAtLoginLinkPresentation presentOpenAtLoginLink(const LoginItem& item) {
    return presentOpenAtLoginLink(item.status().value());
}

}  // namespace dravik
