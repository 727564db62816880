/*
 * Answers replay() from a scripted list of events, with the settings, the script and the request
 * log sharing one mutex. A script stays in place after a replay, so the next one delivers the same
 * events again.
 */
#include "ScriptedChangeJournal.h"

namespace dravik::test {

void ScriptedChangeJournal::setHistory(bool available) {
    std::lock_guard guard(m_mutex);
    m_available = available;
}

void ScriptedChangeJournal::setCurrentEventID(std::uint64_t id) {
    std::lock_guard guard(m_mutex);
    m_currentEventID = id;
}

void ScriptedChangeJournal::script(std::vector<Event> events) {
    std::lock_guard guard(m_mutex);
    m_events = std::move(events);
}

std::vector<ScriptedChangeJournal::Request> ScriptedChangeJournal::requests() const {
    std::lock_guard guard(m_mutex);
    return m_requests;
}

std::uint64_t ScriptedChangeJournal::currentEventID() const {
    std::lock_guard guard(m_mutex);
    return m_currentEventID;
}

bool ScriptedChangeJournal::replay(std::uint64_t since, const std::string& root, double timeout,
                                   const Sink& sink) const {
    std::vector<Event> events;
    {
        std::lock_guard guard(m_mutex);
        // Noted before the availability check, so refused replays are listed as well.
        m_requests.push_back(Request{since, root, timeout});
        if (!m_available) return false;
        events = m_events;
    }
    // Delivery works on a copy with the lock released, so a sink may call back into this journal.
    deliver(std::move(events), timeout, sink);
    return true;
}

}  // namespace dravik::test
