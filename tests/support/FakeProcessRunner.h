#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/PosixError.h"
#include "platform/Processes.h"

namespace dravik::test {

// A ProcessRunner that answers from the test's handlers and records every
// launch. Without a handler it behaves like a system without the program:
// PosixError ENOENT naming the executable. A start handler may start a real
// program (through ProcessRunner::system()) to stand in.
class FakeProcessRunner final : public ProcessRunner {
public:
    using RunHandler = std::function<ProcessResult(const ProcessRequest&, std::stop_token)>;
    using StartHandler = std::function<ChildProcess(const ProcessLaunch&, int output)>;

    void onRun(RunHandler handler) {
        std::lock_guard lock(m_mutex);
        m_run = std::move(handler);
    }
    void onStart(StartHandler handler) {
        std::lock_guard lock(m_mutex);
        m_start = std::move(handler);
    }

    ProcessResult run(const ProcessRequest& request, std::stop_token stop) override {
        RunHandler handler;
        {
            std::lock_guard lock(m_mutex);
            m_launches.push_back(request.launch);
            handler = m_run;
        }
        if (!handler) throw PosixError(ENOENT, request.launch.executable);
        return handler(request, std::move(stop));
    }

    ChildProcess start(const ProcessLaunch& launch, int output) override {
        StartHandler handler;
        {
            std::lock_guard lock(m_mutex);
            m_launches.push_back(launch);
            handler = m_start;
        }
        if (!handler) throw PosixError(ENOENT, launch.executable);
        return handler(launch, output);
    }

    std::vector<ProcessLaunch> launches() const {
        std::lock_guard lock(m_mutex);
        return m_launches;
    }

private:
    mutable std::mutex m_mutex;
    RunHandler m_run;
    StartHandler m_start;
    std::vector<ProcessLaunch> m_launches;
};

}  // namespace dravik::test
