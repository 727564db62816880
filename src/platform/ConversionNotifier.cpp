/*
 * Submits permission requests, posts and cancellations to one executor on the given pool, handing
 * back a future for each. Tasks hold their own reference to the center and copies of the text, so
 * they use no member of the notifier while running.
 */
#include "platform/ConversionNotifier.h"

namespace dravik {

ConversionNotifier::ConversionNotifier(std::shared_ptr<NotificationCenter> center, WorkerPool& pool)
    : m_center(std::move(center)), m_executor(pool) {}

std::future<void> ConversionNotifier::requestPermission() {
    return m_executor.submit([center = m_center] {
        // The answer is the person's; nothing depends on it here.
        if (center->authorizationStatus() == NotificationAuthorizationStatus::notDetermined)
            center->requestAuthorization();
    });
}

std::future<void> ConversionNotifier::post(const std::string& id, const std::string& title, const std::string& body,
                                           double afterSeconds) {
    // Not std::max: a NaN delay becomes the least one too.
    const double delay = afterSeconds > kLeastNotificationDelay ? afterSeconds : kLeastNotificationDelay;
    return m_executor.submit([center = m_center, identifier = identifier(id), title, body, delay] {
        // Clearing the pending entry first lets a repeated post for one id supersede the earlier
        // one; cancel reaches it through the same identifier(id).
        center->removePending({identifier});
        center->add(identifier, title, body, delay);
    });
}

std::future<void> ConversionNotifier::cancel(const std::string& id) {
    return m_executor.submit([center = m_center, identifier = identifier(id)] { center->removePending({identifier}); });
}

}  // namespace dravik
