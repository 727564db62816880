/*
 * Passes a notification click to the current target, or holds the latest one until setTarget()
 * brings a live target. The window callback may be unset; when set, it runs before the target is
 * asked to act.
 */
#include "maintain/MaintainNotificationClicks.h"

#include <utility>

#include "maintain/MaintainNotificationService.h"

namespace dravik {

MaintainNotificationClicks& MaintainNotificationClicks::shared() {
    static MaintainNotificationClicks clicks;
    return clicks;
}

void MaintainNotificationClicks::setTarget(std::weak_ptr<MaintainClickTarget> target) {
    m_target = std::move(target);
    if (m_target.expired() || !m_waiting) return;
    // Empties the slot before handling the click, so a later setTarget() cannot handle it again.
    const std::string identifier = *std::exchange(m_waiting, std::nullopt);
    clicked(identifier);
}

void MaintainNotificationClicks::setShowWindow(std::function<void()> showWindow) {
    m_showWindow = std::move(showWindow);
}

void MaintainNotificationClicks::clicked(const std::string& identifier) {
    const std::shared_ptr<MaintainClickTarget> target = m_target.lock();
    if (!target) {
        m_waiting = identifier;
        return;
    }
    if (m_showWindow) m_showWindow();
    if (identifier == MaintainNotificationService::kFloorIdentifier) target->reviewFloorCleanup();
}

// Reads no member, which lets any thread call it.
bool MaintainNotificationClicks::presentsWhileActive(const std::string& identifier) const {
    return identifier == MaintainNotificationService::kFloorIdentifier;
}

}  // namespace dravik
