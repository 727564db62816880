/*
 * Waits for Show events on the object it filters and passes the opener to the bridge, if that
 * still exists.
 */
#include "agent/views/AgentWindowOpenerCapture.h"

#include <QEvent>

#include "agent/AgentBridge.h"

namespace dravik {

// Does not install itself; the creator must call installEventFilter().
AgentWindowOpenerCapture::AgentWindowOpenerCapture(std::weak_ptr<AgentBridge> bridge,
                                                   std::function<void(std::string_view)> opener, QObject* parent)
    : QObject(parent), m_bridge(std::move(bridge)), m_opener(std::move(opener)) {}

bool AgentWindowOpenerCapture::eventFilter(QObject* watched, QEvent* event) {
    // The opener is copied, so later shows can pass it again.
    if (event->type() == QEvent::Show)
        if (const auto bridge = m_bridge.lock()) bridge->openWindow = m_opener;
    return QObject::eventFilter(watched, event);
}

}  // namespace dravik
