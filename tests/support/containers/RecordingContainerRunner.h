#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/LocalContainerCommandRunner.h"

namespace dravik::test {

// The real command runner with a record of every call: the executable, its
// arguments (docker's without "--host" and its value) and the time-out it
// was given, in call order.
//
// Threads: any thread; the record is kept under a mutex, never held while a
// child runs.
class RecordingContainerRunner final : public ContainerCommandRunning {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        double timeout = 0;
    };

    ContainerCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                               double timeout, std::stop_token stop) override {
        {
            std::lock_guard lock(m_mutex);
            std::vector<std::string> shown = arguments;
            if (shown.size() >= 2 && shown[0] == "--host") shown.erase(shown.begin(), shown.begin() + 2);
            m_calls.push_back(Call{executable, std::move(shown), timeout});
        }
        return m_real.run(executable, arguments, timeout, std::move(stop));
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // The time-out of the first call whose arguments begin with `head`; 0
    // when there is none.
    double timeoutOf(const std::vector<std::string>& head) const {
        for (const auto& call : calls()) {
            if (call.arguments.size() < head.size()) continue;
            if (std::equal(head.begin(), head.end(), call.arguments.begin())) return call.timeout;
        }
        return 0;
    }

private:
    LocalContainerCommandRunner m_real;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

}  // namespace dravik::test
