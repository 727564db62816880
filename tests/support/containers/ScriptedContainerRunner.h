#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/ContainerStorageError.h"
#include "containers/LocalContainerCommandRunner.h"

namespace dravik::test {

// A command runner that answers from a script instead of starting
// programs: for each exact argument list (the executable not included), a
// queue of outcomes, the last of which repeats. Unscripted commands fail
// the test's expectation with exit status 127. Every call is recorded.
//
// Threads: any thread; calls are answered under one mutex, except `before`
// hooks, which run outside it.
class ScriptedContainerRunner final : public ContainerCommandRunning {
public:
    struct Outcome {
        ContainerCommandResult result;
        std::optional<std::string> error;  // thrown as ContainerStorageError instead
        std::function<void()> before;      // runs first, e.g. to move a clock
    };
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        double timeout = 0;
    };

    // Appends an outcome for `arguments`.
    void on(const std::vector<std::string>& arguments, int status, std::string output = {},
            std::function<void()> before = {}) {
        std::lock_guard lock(m_mutex);
        m_script[arguments].push_back(Outcome{{status, std::move(output)}, std::nullopt, std::move(before)});
    }
    void failing(const std::vector<std::string>& arguments, std::string message) {
        std::lock_guard lock(m_mutex);
        m_script[arguments].push_back(Outcome{{}, std::move(message), {}});
    }
    // The runner's time-out or interruption.
    void interrupted(const std::vector<std::string>& arguments) {
        failing(arguments, LocalContainerCommandRunner::kInterrupted);
    }

    ContainerCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                               double timeout, std::stop_token stop) override {
        Outcome outcome;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(Call{executable, arguments, timeout});
            auto found = m_script.find(withoutHost(arguments));
            if (found == m_script.end() || found->second.empty()) return {127, "unscripted command"};
            outcome = found->second.size() > 1 ? std::move(found->second.front()) : found->second.front();
            if (found->second.size() > 1) found->second.pop_front();
        }
        if (outcome.before) outcome.before();
        if (stop.stop_requested()) throw ContainerStorageError(LocalContainerCommandRunner::kInterrupted);
        if (outcome.error) throw ContainerStorageError(*outcome.error);
        return outcome.result;
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The docker arguments of each call after "--host" and its value.
    std::vector<std::vector<std::string>> dockerCalls() const {
        std::vector<std::vector<std::string>> out;
        for (const auto& call : calls()) out.push_back(withoutHost(call.arguments));
        return out;
    }

private:
    static std::vector<std::string> withoutHost(const std::vector<std::string>& arguments) {
        if (arguments.size() >= 2 && arguments[0] == "--host") return {arguments.begin() + 2, arguments.end()};
        return arguments;
    }

    mutable std::mutex m_mutex;
    std::map<std::vector<std::string>, std::deque<Outcome>> m_script;
    std::vector<Call> m_calls;
};

}  // namespace dravik::test
