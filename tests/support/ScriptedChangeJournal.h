#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ChangeJournal.h"

namespace dravik::test {

// An event history that replays what the test scripted as a real journal
// hands its events over, and remembers what it was asked.
class ScriptedChangeJournal final : public ChangeJournal {
public:
    using Event = ReplayedEvent;
    struct Request {
        std::uint64_t since = 0;
        std::string root;
        double timeout = 0;
    };

    // With no history, replay() refuses at once.
    void setHistory(bool available);
    void setCurrentEventID(std::uint64_t id);
    // The events replayed next; end them with a kHistoryDone event (see
    // done()) unless the replay should run out of time. Until a test
    // scripts otherwise, the history is there and empty.
    void script(std::vector<Event> events);
    static Event done() { return Event{std::nullopt, kHistoryDone}; }

    std::vector<Request> requests() const;

    std::uint64_t currentEventID() const override;
    bool replay(std::uint64_t since, const std::string& root, double timeout, const Sink& sink) const override;

private:
    mutable std::mutex m_mutex;
    bool m_available = true;
    std::uint64_t m_currentEventID = 1;
    std::vector<Event> m_events{done()};
    mutable std::vector<Request> m_requests;
};

}  // namespace dravik::test
