/*
 * Keeps callbacks until the work ends, then runs them.
 */
#include "containers/TaskCompletion.h"

#include <utility>

#include "platform/MainExecutor.h"

namespace dravik {

void TaskCompletion::whenFinished(std::function<void()> done) {
    if (m_finished) {
        m_executor->post(std::move(done));
        return;
    }
    m_waiting.push_back(std::move(done));
}

void TaskCompletion::finish() {
    if (m_finished) return;
    m_finished = true;
    // The loop uses only this local list, so a callback may release the object.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& done : waiting) done();
}

}  // namespace dravik
