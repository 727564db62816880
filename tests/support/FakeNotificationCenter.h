#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Notifications.h"

namespace dravik::test {

// A notification centre that keeps what is posted: requests wait as pending
// until the test lets their second pass (deliverPending), then count as
// delivered. Every call is also written to a log, so a test sees the order
// of withdrawals and posts. Safe from any thread.
class FakeNotificationCenter final : public NotificationCenter {
public:
    struct Notification {
        std::string identifier;
        std::string title;
        std::string body;
        double delaySeconds = kLeastNotificationDelay;  // as given to add()
        bool operator==(const Notification&) const = default;
    };

    NotificationAuthorizationStatus authorizationStatus() override {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    // Asks only while not determined; the person's answer is `answerToRequest`.
    NotificationAuthorizationStatus requestAuthorization() override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("request");
        if (m_status == NotificationAuthorizationStatus::notDetermined) m_status = m_answerToRequest;
        return m_status;
    }
    void add(const std::string& identifier, const std::string& title, const std::string& body,
             double delaySeconds = kLeastNotificationDelay) override {
        std::lock_guard lock(m_mutex);
        m_log.push_back("add " + identifier);
        std::erase_if(m_pending, [&](const Notification& n) { return n.identifier == identifier; });
        m_pending.push_back({identifier, title, body, delaySeconds});
    }
    void removePending(const std::vector<std::string>& identifiers) override {
        std::lock_guard lock(m_mutex);
        for (const auto& identifier : identifiers) {
            m_log.push_back("removePending " + identifier);
            std::erase_if(m_pending, [&](const Notification& n) { return n.identifier == identifier; });
        }
    }
    void removeDelivered(const std::vector<std::string>& identifiers) override {
        std::lock_guard lock(m_mutex);
        for (const auto& identifier : identifiers) {
            m_log.push_back("removeDelivered " + identifier);
            std::erase_if(m_delivered, [&](const Notification& n) { return n.identifier == identifier; });
        }
    }
    void setDelegate(NotificationCenterDelegate* delegate) override {
        std::lock_guard lock(m_mutex);
        m_delegate = delegate;
    }

    void setStatus(NotificationAuthorizationStatus status, NotificationAuthorizationStatus answerToRequest =
                                                                NotificationAuthorizationStatus::denied) {
        std::lock_guard lock(m_mutex);
        m_status = status;
        m_answerToRequest = answerToRequest;
    }
    // The pending requests' second passes: they are delivered, each
    // replacing what was delivered under its identifier.
    void deliverPending() {
        std::lock_guard lock(m_mutex);
        for (auto& n : m_pending) {
            std::erase_if(m_delivered, [&](const Notification& d) { return d.identifier == n.identifier; });
            m_delivered.push_back(std::move(n));
        }
        m_pending.clear();
    }
    // The person clicks `identifier`; call on the test's main thread.
    void click(const std::string& identifier) {
        NotificationCenterDelegate* delegate = nullptr;
        {
            std::lock_guard lock(m_mutex);
            delegate = m_delegate;
        }
        if (delegate != nullptr) delegate->didReceiveResponse(identifier);
    }

    std::vector<Notification> pending() const {
        std::lock_guard lock(m_mutex);
        return m_pending;
    }
    std::vector<Notification> delivered() const {
        std::lock_guard lock(m_mutex);
        return m_delivered;
    }
    std::vector<std::string> log() const {
        std::lock_guard lock(m_mutex);
        return m_log;
    }

private:
    mutable std::mutex m_mutex;
    NotificationAuthorizationStatus m_status = NotificationAuthorizationStatus::authorized;
    NotificationAuthorizationStatus m_answerToRequest = NotificationAuthorizationStatus::denied;
    std::vector<Notification> m_pending;
    std::vector<Notification> m_delivered;
    std::vector<std::string> m_log;
    NotificationCenterDelegate* m_delegate = nullptr;
};

}  // namespace dravik::test
