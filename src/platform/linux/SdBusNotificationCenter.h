#pragma once

// The notification centre on Linux: the desktop's notification server
// (org.freedesktop.Notifications on the session bus), through sd-bus.
//
// Threads: bus calls run on the centre's own bus thread, one at a time, and
// time out after 5 seconds; operations wait for theirs. A second thread
// waits on the injected clock for pending notifications to become due and
// hands them to the bus thread. Clicks reach the delegate through the main
// executor. The destructor stops both threads and joins them; no operation
// may be running or called then.
//
// Linux asks no consent: notifications count as authorized while a server
// owns the name or can be started for it, and as denied otherwise (no
// session bus, no server); requesting authorization answers the same.

#include <memory>

#include "platform/Clock.h"
#include "platform/MainExecutor.h"
#include "platform/Notifications.h"

namespace dravik {

class SdBusNotificationCenter final : public NotificationCenter {
public:
    static constexpr const char* kApplicationName = "Dravik";
    static constexpr const char* kDesktopEntry = "lk.norvane.dravik";
    static constexpr const char* kSoundName = "message-new-instant";

    // `clock` and `activity` must outlive the centre. The session bus is
    // first reached by the first operation that needs it.
    SdBusNotificationCenter(Clock& clock, std::shared_ptr<MainExecutor> main, const AppActivity& activity);
    ~SdBusNotificationCenter() override;

    NotificationAuthorizationStatus authorizationStatus() override;
    NotificationAuthorizationStatus requestAuthorization() override;
    void add(const std::string& identifier, const std::string& title, const std::string& body,
             double delaySeconds = kLeastNotificationDelay) override;
    void removePending(const std::vector<std::string>& identifiers) override;
    void removeDelivered(const std::vector<std::string>& identifiers) override;
    void setDelegate(NotificationCenterDelegate* delegate) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dravik
