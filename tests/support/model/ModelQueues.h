#pragma once

#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "model/TessikModel.h"

namespace dravik::test {

// The queues the model's stores write on; their jobs may outlive the model.
inline std::vector<std::shared_ptr<SerialExecutor>> storeQueues(const ModelEnvironment& env) {
    return {env.storeWrites, env.storyQueue, env.capacityQueue};
}

// Returns once every store write the model (or its parts over `env`)
// issued so far has run (and posted what it posts). Never on a queue's own
// thread.
inline void drainStoreWrites(const std::vector<std::shared_ptr<SerialExecutor>>& queues) {
    for (const auto& queue : queues) queue->submit([] {}).get();
}
inline void drainStoreWrites(const ModelEnvironment& env) { drainStoreWrites(storeQueues(env)); }
inline void drainStoreWrites(const TessikModel& m) { drainStoreWrites(m.environment()); }

// Holds every job posted to `queue` after this until the returned function
// is called (once; later calls do nothing).
inline std::function<void()> holdQueue(SerialExecutor& queue) {
    auto gate = std::make_shared<std::promise<void>>();
    queue.post([opened = gate->get_future().share()] { opened.wait(); });
    return [gate, released = std::make_shared<bool>(false)] {
        if (!*released) gate->set_value();
        *released = true;
    };
}
inline std::function<void()> holdStoreWrites(const ModelEnvironment& env) { return holdQueue(*env.storeWrites); }
inline std::function<void()> holdStoreWrites(const TessikModel& m) { return holdStoreWrites(m.environment()); }

}  // namespace dravik::test
