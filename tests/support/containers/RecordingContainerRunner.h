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
// arguments and the time-out it was given, in call order.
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
            m_calls.push_back(Call{executable, arguments, timeout});
        }
        return m_real.run(executable, arguments, timeout, std::move(stop));
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The time-out of the first call whose arguments after "--host" and its
    // value begin with `head`; 0 when there is none.
    double timeoutOf(const std::vector<std::string>& head) const {
        for (const auto& call : calls()) {
            const std::size_t skip = call.arguments.size() >= 2 && call.arguments[0] == "--host" ? 2 : 0;
            if (call.arguments.size() < skip + head.size()) continue;
            if (std::equal(head.begin(), head.end(), call.arguments.begin() + static_cast<std::ptrdiff_t>(skip)))
                return call.timeout;
        }
        return 0;
    }

private:
    LocalContainerCommandRunner m_real;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

}  // namespace dravik::test
