#pragma once

// Whether the application opens at login: the status last read from the
// login-item service and the text of the last change that failed. The
// composition root holds the one instance and hands it to the pages that
// show it.
//
// Threads: main thread only; the service's calls are synchronous.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "platform/LoginItemService.h"

namespace dravik {

class LoginItem {
public:
    static constexpr const char* kAddFailure = "The desktop didn’t add Dravik to your login items";
    static constexpr const char* kRemoveFailure = "The desktop didn’t remove Dravik from your login items";
    static constexpr const char* kApprovalDetail = "Allow Dravik in Settings › Autostart";
    static constexpr const char* kNormalDetail = "Starts in the tray, so health checks keep running";

    // Reads the status once. Throws std::invalid_argument without a service.
    explicit LoginItem(std::shared_ptr<LoginItemService> service);
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;

    const Observable<LoginItemStatus>& status() const { return m_status; }
    const Observable<std::optional<std::string>>& failure() const { return m_failure; }
    bool isEnabled() const;
    std::string detail() const { return detail(m_status.value(), m_failure.value()); }
    // The failure when there is one, else the line for the status.
    static std::string detail(LoginItemStatus status, const std::optional<std::string>& failure);
    LoginItemService& service() const { return *m_service; }

    // Registers or removes the item; a failure leaves only its fixed text.
    // The status is read again either way.
    void setEnabled(bool enabled);
    // Reads the status again (a change made on the desktop meanwhile shows).
    void refreshStatus();

    // The program was started by our autostart entry: the login argument
    // anywhere after the program's name.
    static bool wasLaunchedAtLogin(const std::vector<std::string>& arguments);

private:
    std::shared_ptr<LoginItemService> m_service;
    Observable<LoginItemStatus> m_status;
    Observable<std::optional<std::string>> m_failure;
};

}  // namespace dravik
