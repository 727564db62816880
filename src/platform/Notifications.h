#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace dravik {

// Whether the person lets the application show notifications.
enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

// Whether a window of the application is in front. The application sets it
// as its windows gain and lose activation; a process without windows
// leaves it false. Safe from any thread.
class AppActivity {
public:
    void setActive(bool active) { m_active.store(active, std::memory_order_relaxed); }
    bool isActive() const { return m_active.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_active{false};
};

// Where the centre hands what the person does with a notification.
class NotificationCenterDelegate {
public:
    virtual ~NotificationCenterDelegate() = default;
    // The person clicked the notification posted under `identifier`. Called
    // on the main thread.
    virtual void didReceiveResponse(const std::string& identifier) = 0;
    // Whether the notification `identifier` is shown while a window of the
    // application is in front; when not, it is dropped then. Called on the
    // centre's own thread: it must not need the main thread.
    virtual bool presentsWhileActive(const std::string& identifier) const = 0;
};

// The least and default delay of a notification, in seconds.
inline constexpr double kLeastNotificationDelay = 1.0;

// The person's notification centre, shared by every part of the
// application that posts notifications. A notification is known by the
// identifier its poster gives it: posting again under an identifier
// replaces the notification shown under it. Every operation may be called
// from any thread; each returns once the centre has handled it (at most a
// few seconds), and failures of the centre are dropped.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    virtual NotificationAuthorizationStatus authorizationStatus() = 0;
    // Asks the person for permission to alert with sound when it is not
    // determined yet; the status afterwards.
    virtual NotificationAuthorizationStatus requestAuthorization() = 0;

    // Posts a notification with the default sound, delivered
    // `delaySeconds` later (at least one second); until then it is pending,
    // and withdrawing it means it is never shown.
    virtual void add(const std::string& identifier, const std::string& title, const std::string& body,
                     double delaySeconds = kLeastNotificationDelay) = 0;
    // Withdraws notifications that are still pending.
    virtual void removePending(const std::vector<std::string>& identifiers) = 0;
    // Withdraws notifications that have been delivered.
    virtual void removeDelivered(const std::vector<std::string>& identifiers) = 0;

    // Non-owning; the delegate must outlive the centre, or be replaced by
    // null first. Without one, clicks are dropped and nothing is shown while
    // the application is in front.
    virtual void setDelegate(NotificationCenterDelegate* delegate) = 0;
};

}  // namespace dravik
