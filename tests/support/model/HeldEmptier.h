/*
 * Stands in for the emptying of the Trash: the calling thread blocks in emptyTrash() until another
 * thread hands over a result through answer(), with one mutex guarding all the state.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "TempTree.h"
#include "cleanup/TrashEmptying.h"

namespace dravik::test {

// Answers only once the test has chosen the answer; removes the chosen
// paths first, as an emptying that got that far would.
class HeldEmptier final : public TrashEmptying {
public:
    TrashEmptyingResult emptyTrash(std::stop_token stop) override {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        // Only noted for the test: a stop request does not end the wait below.
        m_stopPossible = stop.stop_possible();
        m_changed.notify_all();
        // An answer given before the call is taken at once.
        m_changed.wait(lock, [&] { return m_answer.has_value(); });
        for (const std::string& path : m_removing) removeTree(path);
        TrashEmptyingResult answer = *m_answer;
        // Each answer serves one call; a second call waits for a new one.
        m_answer.reset();
        m_removing.clear();
        return answer;
    }
    // Replaces an answer not yet taken, along with its paths.
    void answer(TrashEmptyingResult result, std::vector<std::string> removing = {}) {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(result);
        m_removing = std::move(removing);
        m_changed.notify_all();
    }
    int calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    bool stopPossible() {
        std::lock_guard lock(m_mutex);
        return m_stopPossible;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<TrashEmptyingResult> m_answer;
    std::vector<std::string> m_removing;
    int m_calls = 0;
    bool m_stopPossible = true;
};

}  // namespace dravik::test
