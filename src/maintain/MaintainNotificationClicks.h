#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "maintain/MaintainClickTarget.h"
#include "platform/Notifications.h"

namespace dravik {

// The notification centre's delegate for Maintain Mode: a click on one of
// its notifications brings the main window forward and, for the floor
// alert, opens the floor review. Only the floor alert shows while the
// application is in front.
//
// Threads: main thread only, except presentsWhileActive(), which any thread
// may call.
class MaintainNotificationClicks final : public NotificationCenterDelegate {
public:
    // The one instance of the application, alive for the whole process.
    static MaintainNotificationClicks& shared();

    // Where clicks go (a weak reference). When a target is now present and
    // a click is waiting, that click is handled now.
    void setTarget(std::weak_ptr<MaintainClickTarget> target);
    // Brings the main window forward; set by the application.
    void setShowWindow(std::function<void()> showWindow);

    // Without a target the click waits (only the latest one); with one, the
    // window comes forward, and the floor alert opens the floor review.
    void clicked(const std::string& identifier);
    const std::optional<std::string>& waiting() const { return m_waiting; }

    void didReceiveResponse(const std::string& identifier) override { clicked(identifier); }
    bool presentsWhileActive(const std::string& identifier) const override;

private:
    std::weak_ptr<MaintainClickTarget> m_target;
    std::function<void()> m_showWindow;
    std::optional<std::string> m_waiting;
};

}  // namespace dravik
