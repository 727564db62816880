/*
 * Moves each quit request from running to waiting while the delegate decides, then back to running
 * or on to ending.
 */
#include "app/QuitCoordinator.h"

namespace dravik {

void QuitCoordinator::requestQuit() {
    if (m_state != State::running) return;
    m_state = State::waiting;
    // Checks the state, so a cancel that arrives once ending has begun changes nothing.
    const auto cancelled = [this] {
        if (m_state == State::waiting) m_state = State::running;
    };
    switch (m_delegate.shouldTerminate([this] { end(); }, cancelled)) {
    case DravikAppDelegate::TerminateReply::cancel:
        m_state = State::running;
        break;
    case DravikAppDelegate::TerminateReply::now:
        end();
        break;
    case DravikAppDelegate::TerminateReply::later:
        break;
    }
}

void QuitCoordinator::end() {
    if (m_state == State::ending) return;
    m_state = State::ending;
    m_endApplication();
}

}  // namespace dravik
