#include "app/NoticeToastController.h"

#include <stdexcept>

namespace dravik {

NoticeToastController::NoticeToastController(Dependencies dependencies) : m_d(std::move(dependencies)) {
    if (!m_d.notice || !m_d.clear || !m_d.mainExecutor || !m_d.clock || !m_d.announcer)
        throw std::invalid_argument("the notice toast needs the notice, a clear, an executor, a clock and an announcer");
    changed(m_d.notice->value(), false);
    m_observation = m_d.notice->observe([this](const std::optional<std::string>& text) { changed(text, true); });
}

NoticeToastController::~NoticeToastController() {
    m_observation.end();
    m_alarm.cancel();
    m_waits.waitUntilIdle();
    // Torn down early: the wait ends now, and a notice it was for goes with it.
    clearIfUnchanged();
}

void NoticeToastController::changed(const std::optional<std::string>& text, bool announce) {
    if (text == m_shown) return;  // the same text again: its 4 seconds go on
    m_shown = text;
    m_alarm.cancel();
    if (!text) return;
    m_alarm = MainThreadAlarm::after(m_d.mainExecutor, m_d.clock, kLifetime, [this] { clearIfUnchanged(); }, m_waits);
    if (announce) m_d.announcer->announce(*text, AnnouncementPriority::medium);
}

void NoticeToastController::clearIfUnchanged() {
    if (!m_shown || m_d.notice->value() != m_shown) return;
    m_shown.reset();
    m_d.clear();  // tells the observers, this one included, with no notice
}

}  // namespace dravik
