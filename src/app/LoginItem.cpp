/*
 * Keeps an observable copy of the service's login-item status, read again after each change,
 * beside the text of the last failure.
 */
#include "app/LoginItem.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace dravik {

LoginItem::LoginItem(std::shared_ptr<LoginItemService> service) : m_service(std::move(service)) {
    if (!m_service) throw std::invalid_argument("LoginItem: no login-item service");
    m_status.set(m_service->status());
}

bool LoginItem::isEnabled() const {
    // An item awaiting approval counts as on, so setEnabled(false) is the way to take it back.
    return m_status.value() == LoginItemStatus::enabled || m_status.value() == LoginItemStatus::requiresApproval;
}

std::string LoginItem::detail(LoginItemStatus status, const std::optional<std::string>& failure) {
    if (failure) return *failure;
    return status == LoginItemStatus::requiresApproval ? kApprovalDetail : kNormalDetail;
}

void LoginItem::setEnabled(bool enabled) {
    // Cleared first, so that a change that succeeds leaves no older failure showing.
    m_failure.set(std::nullopt);
    try {
        if (enabled)
            m_service->registerItem();
        else
            m_service->unregisterItem();
    } catch (const std::exception&) {
        // The person sees the fixed text; the status read below says where things stand.
        m_failure.set(enabled ? kAddFailure : kRemoveFailure);
    }
    refreshStatus();
}

void LoginItem::refreshStatus() { m_status.set(m_service->status()); }

bool LoginItem::wasLaunchedAtLogin(const std::vector<std::string>& arguments) {
    // The size check comes first because begin() + 1 is not valid on an empty list.
    return arguments.size() > 1 &&
           std::find(arguments.begin() + 1, arguments.end(), kLaunchedAtLoginArgument) != arguments.end();
}

}  // namespace dravik
