#include "platform/ConversionNotifier.h"

#include <stdexcept>

namespace dravik {

ConversionNotifier::ConversionNotifier(std::shared_ptr<NotificationCenter> center) : m_center(std::move(center)) {
    if (!m_center) throw std::invalid_argument("ConversionNotifier: no notification centre");
}

void ConversionNotifier::requestPermission() {
    m_executor->post([center = m_center] {
        if (center->authorizationStatus() == NotificationAuthorizationStatus::notDetermined)
            center->requestAuthorization();
    });
}

void ConversionNotifier::post(const std::string& id, const std::string& title, const std::string& body, double) {
    m_executor->post([center = m_center, identifier = kIdentifierPrefix + id, title, body] {
        center->removePending({identifier});
        center->add(identifier, title, body);
    });
}

void ConversionNotifier::cancel(const std::string& id) {
    m_executor->post([center = m_center, identifier = kIdentifierPrefix + id] { center->removePending({identifier}); });
}

}  // namespace dravik
