#include "app/QuitCoordinator.h"

namespace dravik {

void QuitCoordinator::requestQuit() {
    if (m_state != State::running) return;
    m_state = State::waiting;
    switch (m_delegate.shouldTerminate([this] { end(); })) {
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
